/*
 * Mirrors the service's clipboard updates into a short history and switches its sync on or off.
 * Updates arrive in _onUpdate, and `changed` is the signal on which the constructor's handler
 * rebuilds the rows from _history. toggle wraps toggleSync for callers that cannot await it.
 */
#include "features/clipboard/clipboard_notifier.h"

#include "features/app_settings/app_settings.h"
#include "notifications/app_notification.h"
#include "platform/system_clipboard.h"
#include "services/transfer_service.h"
#include "tavelo_clipboard_state_log.h"

#include <QTimer>
#include <QVariantMap>

namespace tavelo::clipboard {

ClipboardNotifier::ClipboardNotifier(lan::TransferService& service, shell::SettingsNotifier& settings,
    std::shared_ptr<SystemClipboard> systemClipboard, QObject* parent)
    : QObject(parent)
    , _service(service)
    , _settings(settings)
    , _clipboard(std::move(systemClipboard))
    , _enabled(settings.state().enableClipboardSync)
    , _rows({"key", "content", "fromDevice", "time"}, "key", this)
{
    // Before the views hear of the change.
    connect(this, &ClipboardNotifier::changed, this, [this] {
        // The key joins the time in milliseconds, device and text, so an entry keeps its key from
        // one rebuild to the next.
        QList<QVariantMap> rows;
        for (const auto& u : std::as_const(_history))
            rows << QVariantMap{
                {QStringLiteral("key"),
                    QString::number(u.time.toMSecsSinceEpoch()) + u'|' + u.fromDevice + u'|' + u.content},
                {QStringLiteral("content"), u.content}, {QStringLiteral("fromDevice"), u.fromDevice},
                {QStringLiteral("time"), u.time}};
        _rows.setRows(rows);
    });
    // Deferred to the event loop, so the constructor returns first; with `this` as context the
    // call is dropped if the object is gone by then.
    QTimer::singleShot(0, this, [this] { (void)_init(_enabled); });
}

QCoro::Task<void> ClipboardNotifier::_init(bool enabled)
{
    connect(&_service, &lan::TransferService::clipboardUpdated, this, &ClipboardNotifier::_onUpdate);
    if (!enabled)
        co_return;
    try {
        co_await _service.enableClipboardSync();
    } catch (const std::exception& e) {
        qCWarning(lcTaveloClipboard).noquote() << "clipboard sync could not start:" << e.what();
    }
}

void ClipboardNotifier::_onUpdate(const lan::ClipboardUpdate& update)
{
    // With 20 entries held, a new one makes 21 and the resize drops the last, which is the oldest.
    _history.prepend(update);
    if (_history.size() > kMaxHistory)
        _history.resize(kMaxHistory);
    Q_EMIT changed();
}

QCoro::Task<void> ClipboardNotifier::toggleSync()
{
    const bool next = !_enabled;
    if (next)
        co_await _service.enableClipboardSync();
    else
        co_await _service.disableClipboardSync();
    _enabled = next;
    Q_EMIT changed();
    _settings.setEnableClipboardSync(next);
}

void ClipboardNotifier::toggle()
{
    // A second call during the wait would read the same _enabled and ask for the same switch
    // again, so it is ignored.
    if (_toggling)
        return;
    // `self` is a parameter, not a capture: the closure is a temporary that dies after this
    // statement, while parameters live in the coroutine's frame.
    _toggling = true;
    (void)[](ClipboardNotifier * self)->QCoro::Task<void>
    {
        try {
            co_await self->toggleSync();
        } catch (const std::exception& e) {
            kit::AppNotification::error(QString::fromUtf8(e.what()));
            Q_EMIT self->changed(); // the switch goes back to the state
        }
        self->_toggling = false;
    }
    (this);
}

void ClipboardNotifier::copyToClipboard(const QString& text)
{
    if (_clipboard)
        _clipboard->setText(text);
}

void ClipboardNotifier::clearHistory()
{
    if (_history.isEmpty())
        return;
    _history.clear();
    Q_EMIT changed();
}

} // namespace tavelo::clipboard
