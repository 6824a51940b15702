#pragma once

#include <QJSValue>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace tavelo::shell {

// Asks the user for a folder (Providers.folderPicker). `done` is called once with the chosen folder's local path,
// or with the empty text when the user cancels or no dialog can be shown.
//   Providers.folderPicker.pick(row, texts.selectDownloadDirectory, settings.downloadDir,
//                               (path) => { if (path !== "") settings.setDownloadDir(path) })
class FolderPicker : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
public:
    using QObject::QObject;
    // `context` names the window the dialog belongs to; an empty `startFolder` (or one that is gone) starts in the
    // Downloads folder, else the home folder.
    Q_INVOKABLE virtual void pick(
        QQuickItem* context, const QString& title, const QString& startFolder, const QJSValue& done)
        = 0;
};

// The folder dialog of QtQuick.Dialogs, modal over the context's window.
class DialogFolderPicker final : public FolderPicker {
    Q_OBJECT
public:
    using FolderPicker::FolderPicker;
    void pick(QQuickItem* context, const QString& title, const QString& startFolder, const QJSValue& done) override;
};

} // namespace tavelo::shell
