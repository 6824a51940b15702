#pragma once

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace tavelo::clipboard {

class ClipboardNotifier;
class TextMessagesNotifier;

// The clipboard views' reach to their holders and their rules, as the QML singleton `ClipboardViews` of
// Tavelo.Clipboard. The application (or a test) installs the two holders before the views load:
//   ClipboardViews::install(&clipboard, &texts);
class ClipboardViews : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QObject* clipboard READ clipboard CONSTANT)
    Q_PROPERTY(QObject* texts READ texts CONSTANT)
public:
    using QObject::QObject;

    static void install(ClipboardNotifier* clipboard, TextMessagesNotifier* texts);
    static ClipboardViews* create(QQmlEngine*, QJSEngine*);

    QObject* clipboard() const;
    QObject* texts() const;

    Q_INVOKABLE QString preview(const QString& text) const;
    Q_INVOKABLE bool tooLong(const QString& text) const;

    // Opens the send-text dialog for a device ({id, name} at least) over the context's window; it goes when
    // closed. Gives the dialog, or null without a window.
    Q_INVOKABLE QObject* showSendTextDialog(
        QQuickItem* context, const QVariantMap& device, const QString& initialText = {});
};

// The send-text dialog's sending: `sending` while one runs; then `sent` or `failed` with the error's text. A second
// send while one runs does nothing.
class TextSender : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
public:
    using QObject::QObject;
    bool sending() const { return _sending; }
    Q_INVOKABLE void send(const QString& deviceId, const QString& deviceName, const QString& text);

Q_SIGNALS:
    void sendingChanged();
    void sent();
    void failed(const QString& error);

private:
    bool _sending = false;
};

} // namespace tavelo::clipboard
