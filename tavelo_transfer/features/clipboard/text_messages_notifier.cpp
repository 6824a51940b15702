/*
 * Keeps the recent texts as shared pointers and shows a notice for those that arrive. Received
 * texts come by the service's signal, sent ones through send, and both end in _add. Each change
 * emits messagesChanged with the old list first, then `changed`, which rebuilds the rows.
 * announceReceivedTexts listens to the first signal and lets newlyReceived decide whether
 * showReceivedText runs.
 */
#include "features/clipboard/text_messages_notifier.h"

#include "app_localizations.h"
#include "features/clipboard/text_rules.h"
#include "notifications/app_notification.h"
#include "platform/system_clipboard.h"
#include "services/transfer_service.h"

#include <QDesktopServices>
#include <QLocale>
#include <QVariantMap>

#include <utility>

namespace tavelo::clipboard {

namespace {
constexpr int kReceivedNoticeMs = 15'000;

// The texts of the language the window shows (the process's default locale); English for any other.
std::shared_ptr<const l10n::AppLocalizations> currentTexts()
{
    try {
        // Only the language part is looked up: a locale named de_AT gives "de".
        return l10n::lookupAppLocalizations(QLocale().name().section(u'_', 0, 0));
    } catch (const std::exception&) {
        return l10n::lookupAppLocalizations(QStringLiteral("en"));
    }
}
} // namespace

TextMessagesNotifier::TextMessagesNotifier(lan::TransferService& service, QObject* parent)
    : QObject(parent)
    , _service(service)
    , _rows({"key", "text", "otherDevice", "time", "received"}, "key", this)
{
    // Before the views hear of the change.
    connect(this, &TextMessagesNotifier::changed, this, [this] {
        QList<QVariantMap> rows;
        // The address is unique among the messages held, so two messages with equal text still get
        // separate rows.
        for (const auto& m : std::as_const(_messages))
            rows << QVariantMap{{QStringLiteral("key"), QString::number(quintptr(m.get()), 16)},
                {QStringLiteral("text"), m->text}, {QStringLiteral("otherDevice"), m->otherDevice},
                {QStringLiteral("time"), m->time}, {QStringLiteral("received"), m->received}};
        _rows.setRows(rows);
    });
    connect(&service, &lan::TransferService::textMessageReceived, this,
        [this](const lan::TextMessage& message) { _add(message); });
}

void TextMessagesNotifier::_add(lan::TextMessage message)
{
    const QList<MessagePtr> previous = _messages;
    _messages.prepend(std::make_shared<const lan::TextMessage>(std::move(message)));
    if (_messages.size() > kMaxMessages)
        _messages.resize(kMaxMessages);
    // At this point messages() already returns the new list, but the rows are still the old ones
    // until `changed`.
    Q_EMIT messagesChanged(previous);
    Q_EMIT changed();
}

QCoro::Task<void> TextMessagesNotifier::send(QString deviceId, QString deviceName, QString text)
{
    co_await _service.sendText(deviceId, text);
    _add(lan::TextMessage{
        .text = text, .otherDevice = deviceName, .time = QDateTime::currentDateTime(), .received = false});
}

void TextMessagesNotifier::clear()
{
    if (_messages.isEmpty())
        return;
    // The list is emptied before the signals, so a listener sees no messages and newlyReceived
    // returns null for it.
    const QList<MessagePtr> previous = std::exchange(_messages, {});
    Q_EMIT messagesChanged(previous);
    Q_EMIT changed();
}

MessagePtr TextMessagesNotifier::newlyReceived(const QList<MessagePtr>& previous, const QList<MessagePtr>& next)
{
    if (next.isEmpty() || !next.first()->received)
        return nullptr;
    // Pointers are compared, not texts: going from [A] to [B, A] with B received yields B even
    // when both have the same text.
    if (!previous.isEmpty() && previous.first() == next.first())
        return nullptr;
    return next.first();
}

void showReceivedText(const lan::TextMessage& message, const ReceivedTextActions& actions)
{
    const auto texts = currentTexts();
    const std::optional<QUrl> link = message.link();
    QList<kit::TvNotificationAction> buttons;
    // The buttons hold their own copies of the clipboard pointer and the text, as they may be
    // pressed after `message` and `actions` are gone.
    buttons.append(kit::TvNotificationAction{texts->commonCopy(), [clipboard = actions.clipboard, text = message.text] {
                                                 if (clipboard)
                                                     clipboard->setText(text);
                                             }});
    if (link) {
        buttons.append(kit::TvNotificationAction{texts->commonOpen(), [open = actions.openUrl, url = *link] {
                                                     if (open)
                                                         open(url);
                                                     else
                                                         QDesktopServices::openUrl(url);
                                                 }});
    }
    // A link is shown whole, without the 200-unit cut of other texts.
    kit::AppNotification::info(texts->textReceivedFrom(message.otherDevice),
        link ? message.text.trimmed() : preview(message.text), kReceivedNoticeMs, buttons);
}

void announceReceivedTexts(TextMessagesNotifier& texts, ReceivedTextActions actions)
{
    // `texts` is also the context object, so the connection ends with it and the captured
    // reference cannot outlive it. Each call adds another connection, so calling this twice runs
    // showReceivedText twice per arrival.
    QObject::connect(&texts, &TextMessagesNotifier::messagesChanged, &texts,
        [&texts, actions = std::move(actions)](const QList<MessagePtr>& previous) {
            if (const MessagePtr m = TextMessagesNotifier::newlyReceived(previous, texts.messages()))
                showReceivedText(*m, actions);
        });
}

} // namespace tavelo::clipboard
