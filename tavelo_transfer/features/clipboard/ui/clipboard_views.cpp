#include "clipboard_views.h"

#include "features/clipboard/clipboard_notifier.h"
#include "features/clipboard/text_messages_notifier.h"
#include "features/clipboard/text_rules.h"
#include "tavelo_clipboard_state_log.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace tavelo::clipboard {

namespace {
QPointer<ClipboardNotifier> g_clipboard;
QPointer<TextMessagesNotifier> g_texts;
} // namespace

void ClipboardViews::install(ClipboardNotifier* clipboard, TextMessagesNotifier* texts)
{
    g_clipboard = clipboard;
    g_texts = texts;
}

ClipboardViews* ClipboardViews::create(QQmlEngine*, QJSEngine*)
{
    return new ClipboardViews;
}

QObject* ClipboardViews::clipboard() const
{
    return g_clipboard.data();
}

QObject* ClipboardViews::texts() const
{
    return g_texts.data();
}

QString ClipboardViews::preview(const QString& text) const
{
    return clipboard::preview(text);
}

bool ClipboardViews::tooLong(const QString& text) const
{
    return isTooLong(text);
}

QObject* ClipboardViews::showSendTextDialog(QQuickItem* context, const QVariantMap& device, const QString& initialText)
{
    QQmlEngine* engine = context ? qmlEngine(context) : nullptr;
    QQuickWindow* window = context ? context->window() : nullptr;
    if (!engine || !window)
        return nullptr;
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Tavelo/Clipboard/SendTextDialog.qml")));
    QObject* dialog = component.beginCreate(engine->rootContext());
    if (!dialog) {
        qCWarning(lcTaveloClipboard).noquote() << "send-text dialog:" << component.errorString();
        return nullptr;
    }
    dialog->setParent(window->contentItem());
    dialog->setProperty("parent", QVariant::fromValue(window->contentItem()));
    dialog->setProperty("device", device);
    dialog->setProperty("initialText", initialText);
    component.completeCreate();
    connect(dialog, SIGNAL(closed()), dialog, SLOT(deleteLater()));
    QMetaObject::invokeMethod(dialog, "open");
    return dialog;
}

void TextSender::send(const QString& deviceId, const QString& deviceName, const QString& text)
{
    if (_sending || !g_texts)
        return;
    _sending = true;
    Q_EMIT sendingChanged();
    (void)[](QPointer<TextSender> self, QPointer<TextMessagesNotifier> texts, QString id, QString name, QString text)
        ->QCoro::Task<void>
    {
        std::optional<QString> error;
        try {
            co_await texts->send(id, name, text);
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        if (!self)
            co_return;
        self->_sending = false;
        Q_EMIT self->sendingChanged();
        if (error)
            Q_EMIT self->failed(*error);
        else
            Q_EMIT self->sent();
    }
    (this, g_texts, deviceId, deviceName, text);
}

} // namespace tavelo::clipboard
