#pragma once

#include <QJSValue>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace tavelo::shell {

// Creates the QML dialog at `source` with these properties over the window of `context`, opens it and deletes it
// once closed. Returns it, or null (with a warning when it does not load) when `context` has no window.
QObject* openDialogOver(QQuickItem* context, const QUrl& source, const QVariantMap& properties);

// The shared dialogs for QML, as the singleton `Dialogs` of Tavelo.App.
class Dialogs : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // Opens a modal ConfirmDialog over the window of `context` and calls `done` once with true (the confirm
    // button) or false (Cancel, a click outside it, Escape). Returns the dialog (for tests), or null when
    // `context` has no window; `done` then gets false at once.
    Q_INVOKABLE QObject* showConfirmDialog(QQuickItem* context, const QString& title, const QString& message,
        const QString& confirmLabel, const QJSValue& done);
};

} // namespace tavelo::shell
