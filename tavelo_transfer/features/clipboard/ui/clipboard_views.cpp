/*
 * Gives QML its way to the two clipboard holders and runs a text's sending as a coroutine. Both
 * classes share the file-level pointers that install fills, so install has to come first; until
 * then the getters give null and send returns at once. Sending awaits the text notifier and ends
 * in a signal on the sender.
 */
#include "clipboard_views.h"

#include "features/clipboard/clipboard_notifier.h"
#include "features/clipboard/text_messages_notifier.h"
#include "features/clipboard/text_rules.h"
#include "shell/dialogs.h"
#include "shell/page_addresses.h"

#include <QUrl>

namespace tavelo::clipboard {

namespace {
// Guarded pointers, not owners: once a holder is destroyed they read null instead of dangling.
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
    return shell::openDialogOver(context, shell::Pages::address(shell::Pages::SendTextDialog),
        {{QStringLiteral("device"), device}, {QStringLiteral("initialText"), initialText}});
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
        // The coroutine gets everything as parameters, which are copied into its frame; lambda
        // captures would die with the temporary closure at the first suspension.
        std::optional<QString> error;
        try {
            co_await texts->send(id, name, text);
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        if (!self)
            co_return;
        // Reset before the result is signalled, so that a handler of sent or failed can send again
        // at once.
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
