/*
 * Creates the QML confirm dialog in the window of the given item and passes it the callback for
 * the answer. If there is no engine or window, or creation fails, the callback gets false at once
 * and null is returned, so the caller is not left waiting.
 */
#include "dialogs.h"

#include "tavelo_shell_log.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace tavelo::shell {

QObject* Dialogs::showConfirmDialog(QQuickItem* context, const QString& title, const QString& message,
    const QString& confirmLabel, const QJSValue& done)
{
    QJSValue callback = done;
    QQmlEngine* engine = context ? qmlEngine(context) : nullptr;
    QQuickWindow* window = context ? context->window() : nullptr;
    QObject* dialog = nullptr;
    if (engine && window) {
        QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Tavelo/App/ConfirmDialog.qml")));
        // Creation is split in two so that the properties are set before completeCreate() finishes
        // the component.
        dialog = component.beginCreate(engine->rootContext());
        if (dialog) {
            // The dialog answers through `done` once; it goes when closed.
            dialog->setParent(window->contentItem());
            // The QObject parent set above governs lifetime; this property is the visual parent.
            dialog->setProperty("parent", QVariant::fromValue(window->contentItem()));
            dialog->setProperty("title", title);
            dialog->setProperty("message", message);
            dialog->setProperty("confirmLabel", confirmLabel);
            dialog->setProperty("done", QVariant::fromValue(callback));
            component.completeCreate();
            // Connected by name, since closed() comes from the QML type and has no C++ signal to
            // point at here.
            connect(dialog, SIGNAL(closed()), dialog, SLOT(deleteLater()));
            QMetaObject::invokeMethod(dialog, "open");
        } else {
            qCWarning(lcTaveloShell).noquote() << "confirm dialog:" << component.errorString();
        }
    }
    if (!dialog && callback.isCallable())
        callback.call({false});
    return dialog;
}

} // namespace tavelo::shell
