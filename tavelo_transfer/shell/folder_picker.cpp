#include "folder_picker.h"

#include "dialog_folders.h"
#include "tavelo_shell_log.h"

#include <QFileInfo>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QUrl>

namespace tavelo::shell {

namespace {

const char* const kDialogQml = "import QtQuick.Dialogs\nFolderDialog {}\n";

void answer(QJSValue done, const QString& path)
{
    if (done.isCallable())
        done.call({QJSValue(path)});
}

} // namespace

// Hands one dialog's outcome to its callback, then lets the dialog and itself go.
class FolderDialogRelay final : public QObject {
    Q_OBJECT
public:
    FolderDialogRelay(QObject* dialog, QJSValue done)
        : QObject(dialog)
        , _dialog(dialog)
        , _done(std::move(done))
    {
    }

public Q_SLOTS:
    void onAccepted()
    {
        const QUrl folder = QQmlProperty::read(_dialog, QStringLiteral("selectedFolder")).toUrl();
        _finish(folder.isLocalFile() ? folder.toLocalFile() : QString());
    }
    void onRejected() { _finish({}); }

private:
    void _finish(const QString& path)
    {
        if (_answered)
            return;
        _answered = true;
        _dialog->deleteLater();
        answer(_done, path);
    }

    QObject* _dialog;
    QJSValue _done;
    bool _answered = false;
};

void DialogFolderPicker::pick(
    QQuickItem* context, const QString& title, const QString& startFolder, const QJSValue& done)
{
    QQmlEngine* engine = context ? qmlEngine(context) : nullptr;
    QQuickWindow* window = context ? context->window() : nullptr;
    if (!engine || !window) {
        answer(done, {});
        return;
    }
    QQmlComponent component(engine);
    component.setData(kDialogQml, QUrl());
    QVariantMap properties{{QStringLiteral("title"), title},
        {QStringLiteral("parentWindow"), QVariant::fromValue(static_cast<QWindow*>(window))}};
    // Without a folder of the caller's: the Downloads folder (the folders picked here are where files go), else home.
    const QString folder = !startFolder.isEmpty() && QFileInfo(startFolder).isDir()
        ? startFolder
        : DialogFolders::shared()->startPath(QStringLiteral("download"));
    properties.insert(QStringLiteral("currentFolder"), QUrl::fromLocalFile(folder));
    QObject* dialog = component.createWithInitialProperties(properties);
    if (!dialog) {
        qCWarning(lcTaveloShell).noquote() << "the folder dialog could not be made:" << component.errorString();
        answer(done, {});
        return;
    }
    dialog->setParent(this);
    auto* relay = new FolderDialogRelay(dialog, done);
    connect(dialog, SIGNAL(accepted()), relay, SLOT(onAccepted()));
    connect(dialog, SIGNAL(rejected()), relay, SLOT(onRejected()));
    QMetaObject::invokeMethod(dialog, "open");
}

} // namespace tavelo::shell

#include "folder_picker.moc"
