/*
 * Puts the head of the pair-request queue on screen and sends the user's reply back to the queue.
 * A state change runs through `_onChange`: withdrawn and stale dialogs go first, then `_showHead`
 * waits for a window, declines a head with no time left, or opens its dialog through `_show`.
 * Button and countdown both end in `finish`, which drops the entry from `_openDialogs` before it
 * answers. The answer changes the queue, and that change brings up the next head.
 */
#include "pairing_request_host.h"

#include "app_localizations.h"
#include "tavelo_pairing_log.h"

namespace tavelo::pairing {

namespace {

// A frame at 60 Hz: how long a request waits for the root to get its window before it tries again.
constexpr std::chrono::milliseconds kFrame{16};

std::shared_ptr<const l10n::AppLocalizations> textsOf(const QString& language)
{
    try {
        return l10n::lookupAppLocalizations(language);
    } catch (const std::exception&) {
        return l10n::lookupAppLocalizations(QStringLiteral("en"));
    }
}

// Callers drop the returned task, so the arguments are taken by value to live on in the coroutine,
// and a std::exception ends here in the log. The task starts at once: the queue has already
// changed before the caller gets control back.
QCoro::Task<void> answer(QPointer<PairingRequestNotifier> requests, QString deviceId, quint64 requestId, bool accept)
{
    if (!requests)
        co_return;
    try {
        if (accept) {
            auto accepting = requests->acceptPairing(deviceId, requestId);
            co_await std::move(accepting);
        } else {
            auto declining = requests->declinePairing(deviceId, requestId);
            co_await std::move(declining);
        }
    } catch (const std::exception& e) {
        // The service only logs a request it no longer holds; anything else is written here.
        qCWarning(lcTaveloPairing).noquote() << "[Pairing] answer to" << deviceId << "failed:" << e.what();
    }
}

} // namespace

QString describeDevice(lan::DeviceType type, lan::DeviceOS os)
{
    QString word;
    switch (type) {
    case lan::DeviceType::desktop:
        word = QStringLiteral("Desktop");
        break;
    case lan::DeviceType::laptop:
        word = QStringLiteral("Laptop");
        break;
    case lan::DeviceType::phone:
        word = QStringLiteral("Phone");
        break;
    case lan::DeviceType::tablet:
        word = QStringLiteral("Tablet");
        break;
    case lan::DeviceType::unknown:
        word = QStringLiteral("Unknown");
        break;
    }
    QString system;
    switch (os) {
    case lan::DeviceOS::windows:
        system = QStringLiteral("Windows");
        break;
    case lan::DeviceOS::macos:
        system = QStringLiteral("macOS");
        break;
    case lan::DeviceOS::linux_:
        system = QStringLiteral("Linux");
        break;
    case lan::DeviceOS::ios:
        system = QStringLiteral("iOS");
        break;
    case lan::DeviceOS::ipados:
        system = QStringLiteral("iPadOS");
        break;
    case lan::DeviceOS::android:
        system = QStringLiteral("Android");
        break;
    case lan::DeviceOS::huawei:
        system = QStringLiteral("HarmonyOS");
        break;
    case lan::DeviceOS::unknown:
        return word;
    }
    // ipados with tablet gives "iPadOS tablet"; windows with an unknown type gives "Windows
    // unknown".
    return system + u' ' + word.toLower();
}

PairingRequestCountdown::PairingRequestCountdown(int seconds, std::chrono::milliseconds tick, QObject* parent)
    : QObject(parent)
    , _secondsLeft(seconds)
{
    _timer.setInterval(tick);
    connect(&_timer, &QTimer::timeout, this, &PairingRequestCountdown::tick);
    _timer.start();
}

// Starting from 3, the ticks give 2, 1 and 0, and the third one emits `expired`. A start of 0 or
// less expires at the first tick.
void PairingRequestCountdown::tick()
{
    if (!_timer.isActive())
        return;
    --_secondsLeft;
    Q_EMIT secondsLeftChanged();
    if (_secondsLeft < 1) {
        // Stopped before the signal, so the check at the top makes a further call of tick() do
        // nothing.
        _timer.stop();
        Q_EMIT expired();
    }
}

PairingRequestHost::PairingRequestHost(
    PairingRequestNotifier& requests, std::unique_ptr<PairingRequestDialogs> dialogs, Options options, QObject* parent)
    : QObject(parent)
    , _requests(&requests)
    , _dialogs(std::move(dialogs))
    , _options(std::move(options))
{
    connect(&requests, &PairingRequestNotifier::stateChanged, this, &PairingRequestHost::_onChange);
    // A request queued before the host came is shown as soon as the host's screen can.
    if (requests.state().pendingRequest())
        QTimer::singleShot(0, this, &PairingRequestHost::_showHead);
}

PairingRequestHost::~PairingRequestHost() = default;

PairRequestRef PairingRequestHost::openRequest() const
{
    // The head changes only when its request leaves the queue, and its entry is removed before the
    // next one is shown, so the first entry found is the open one.
    for (const auto& entry : _openDialogs)
        return entry->request;
    return nullptr;
}

PairingRequestCountdown* PairingRequestHost::openCountdown() const
{
    for (const auto& entry : _openDialogs)
        return entry->countdown.get();
    return nullptr;
}

void PairingRequestHost::_onChange(const PairingRequestState& previous)
{
    if (!_requests)
        return;
    // Later changes carry the same `lastWithdrawn` along, so only a pointer that differs from the
    // previous one means a new withdrawal.
    const PairingRequestState& next = _requests->state();
    // The withdrawal first, so that its dialog is gone before the next head's opens.
    if (next.lastWithdrawn && next.lastWithdrawn != previous.lastWithdrawn)
        _withdraw(next.lastWithdrawn);
    _closeStale();
    _showHead();
}

void PairingRequestHost::_withdraw(const PairRequestRef& request)
{
    // Taken out of the hash before the dialog closes: a callback that fires during the close finds
    // no entry and sends no answer.
    const auto entry = _openDialogs.take(request->request.deviceId);
    if (!entry)
        return; // withdrawn before its dialog opened: it only leaves the queue
    if (entry->dialog)
        _dialogs->close(entry->dialog, true, request->request.name);
}

void PairingRequestHost::_closeStale()
{
    const QList<PairRequestRef>& queue = _requests->state().queue;
    const QStringList devices = _openDialogs.keys();
    for (const QString& deviceId : devices) {
        const auto entry = _openDialogs.value(deviceId);
        // Compares shared pointers, not device ids, so a repeat from the same device does not
        // count as this entry's request.
        if (queue.contains(entry->request))
            continue;
        // Answered elsewhere or replaced by a repeat with another code: this dialog's code is no longer asked.
        _openDialogs.remove(deviceId);
        if (entry->dialog)
            _dialogs->close(entry->dialog, false, entry->request->request.name);
    }
}

void PairingRequestHost::_showHead()
{
    if (!_requests)
        return;
    const PairRequestRef head = _requests->state().pendingRequest();
    if (!head)
        return;
    const auto open = _openDialogs.value(head->request.deviceId);
    if (open && open->request == head)
        return;
    if (!_dialogs->ready()) {
        // Several state changes without a window share one timer. The retry queues itself again
        // until the dialogs are ready or the queue is empty.
        if (!_showQueued) {
            _showQueued = true;
            QTimer::singleShot(kFrame, this, [this] {
                _showQueued = false;
                _showHead();
            });
        }
        return;
    }
    if (_requests->secondsLeft(*head) <= 0) {
        // The service has declined it by itself meanwhile; the decline leaves the queue and shows the next head.
        qCDebug(lcTaveloPairing).noquote()
            << "[Pairing] request from" << head->request.deviceId << "expired while it waited";
        (void)answer(_requests, head->request.deviceId, head->request.requestId, false);
        return;
    }
    _show(head);
}

void PairingRequestHost::_show(const PairRequestRef& request)
{
    const QString language = _options.language ? _options.language() : QStringLiteral("en");
    _dialogs->announce(PairRequestAlert::forPairRequest(*textsOf(language), request->request.name));

    auto entry = std::make_shared<OpenDialog>();
    entry->request = request;
    entry->countdown = std::make_unique<PairingRequestCountdown>(_requests->secondsLeft(*request), _options.tick);
    QPointer<PairingRequestHost> self(this);
    // Weak, because the entry owns the countdown and the countdown's connection holds this
    // pointer; a strong one would keep the entry alive in a circle.
    std::weak_ptr<OpenDialog> weak = entry;
    // Answers only while this very entry is still in the hash, so a second call, or one from a
    // dialog already withdrawn or replaced, does nothing. The entry goes before the answer because
    // the answer's state change calls `_onChange` at once, which would otherwise close it as
    // stale.
    auto finish = [self, weak](bool accept) {
        const auto e = weak.lock();
        if (!self || !e)
            return;
        const QString deviceId = e->request->request.deviceId;
        if (self->_openDialogs.value(deviceId) != e)
            return;
        self->_openDialogs.remove(deviceId);
        self->_answer(e->request, accept);
    };
    connect(entry->countdown.get(), &PairingRequestCountdown::expired, this, [this, weak, finish] {
        // Closed first, since `finish` can open the next head's dialog before it returns.
        if (const auto e = weak.lock(); e && e->dialog)
            _dialogs->close(e->dialog, false, e->request->request.name);
        finish(false);
    });
    // In the hash before `open`, so that `finish` accepts an answer given while the dialog is
    // still opening.
    _openDialogs.insert(request->request.deviceId, entry);
    qCDebug(lcTaveloPairing).noquote() << QStringLiteral("[Pairing] request dialog for %1 (%2), code %3")
                                              .arg(request->request.name, request->request.deviceId,
                                                  request->request.code);
    // When no dialog comes back the entry stays, and its countdown declines the request at the
    // end.
    entry->dialog = _dialogs->open(request, entry->countdown.get(), finish);
}

void PairingRequestHost::_answer(const PairRequestRef& request, bool accept)
{
    (void)answer(_requests, request->request.deviceId, request->request.requestId, accept);
}

} // namespace tavelo::pairing
