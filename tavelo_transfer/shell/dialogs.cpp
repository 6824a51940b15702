/*
 * Creates QML dialogs over the window that holds a given item. Both functions go through the same
 * steps: begin creation, set parents and properties, complete creation, connect closed() to
 * deletion, then open. They differ in failure: openDialogOver() just returns null, while
 * showConfirmDialog() also answers its callback with false.
 */
#include "dialogs.h"

#include "shell/page_addresses.h"

#include "tavelo_shell_log.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace tavelo::shell {

QObject* openDialogOver(QQuickItem* context, const QUrl& source, const QVariantMap& properties)
{
    QQmlEngine* engine = context ? qmlEngine(context) : nullptr;
    QQuickWindow* window = context ? context->window() : nullptr;
    if (!engine || !window)
        return nullptr;
    QQmlComponent component(engine, source);
    // Creation is split in two so that the properties set below are in place before the dialog's
    // Component.onCompleted runs.
    QObject* dialog = component.beginCreate(engine->rootContext());
    if (!dialog) {
        qCWarning(lcTaveloShell).noquote() << source.fileName() << component.errorString();
        return nullptr;
    }
    // The QObject parent ties the dialog's lifetime to the window, while the "parent" property is
    // the visual parent it is shown in; both are needed.
    dialog->setParent(window->contentItem());
    dialog->setProperty("parent", QVariant::fromValue(window->contentItem()));
    for (auto it = properties.begin(); it != properties.end(); ++it)
        dialog->setProperty(it.key().toUtf8().constData(), it.value());
    component.completeCreate();
    // The dialog's type is known only at run time, hence the connection by signal name. Deletion
    // waits for the event loop, so handlers of closed() can still use the dialog; a caller keeping
    // the returned pointer longer needs a guarded one such as QPointer.
    QObject::connect(dialog, SIGNAL(closed()), dialog, SLOT(deleteLater()));
    QMetaObject::invokeMethod(dialog, "open");
    return dialog;
}

QObject* Dialogs::showConfirmDialog(QQuickItem* context, const QString& title, const QString& message,
    const QString& confirmLabel, const QJSValue& done)
{
    QJSValue callback = done;
    QQmlEngine* engine = context ? qmlEngine(context) : nullptr;
    QQuickWindow* window = context ? context->window() : nullptr;
    QObject* dialog = nullptr;
    if (engine && window) {
        QQmlComponent component(engine, Pages::address(Pages::ConfirmDialog));
        dialog = component.beginCreate(engine->rootContext());
        if (dialog) {
            // The dialog answers through `done` once; it goes when closed.
            dialog->setParent(window->contentItem());
            dialog->setProperty("parent", QVariant::fromValue(window->contentItem()));
            dialog->setProperty("title", title);
            dialog->setProperty("message", message);
            dialog->setProperty("confirmLabel", confirmLabel);
            dialog->setProperty("done", QVariant::fromValue(callback));
            component.completeCreate();
            connect(dialog, SIGNAL(closed()), dialog, SLOT(deleteLater()));
            QMetaObject::invokeMethod(dialog, "open");
        } else {
            qCWarning(lcTaveloShell).noquote() << "confirm dialog:" << component.errorString();
        }
    }
    // Covers both a missing window and a dialog that failed to load, so the caller is not left
    // waiting. Once a dialog exists, answering is left to it, which keeps the two from both
    // calling back.
    if (!dialog && callback.isCallable())
        callback.call({false});
    return dialog;
}

} // namespace tavelo::shell
