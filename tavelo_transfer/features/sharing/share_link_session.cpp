/*
 * Puts a link-share server's download questions to the user, each as a coroutine that sleeps until
 * its answer is there. The confirm callback creates an ask, held by both the list and its
 * coroutine, and the user, the ask's timer, accept all or the end of the session settle it through
 * one one-shot function. An answer first takes the ask off the list and announces the change, then
 * resumes the coroutine, so code answering from the list must hold its own reference or copy.
 */
#include "features/sharing/share_link_session.h"

#include "app_localizations.h"
#include "notifications/app_notification.h"
#include "services/transfer_service.h"
#include "tavelo_sharing_state_log.h"

#include <QLocale>
#include <QPointer>
#include <QVariantMap>

#include <coroutine>
#include <utility>

namespace tavelo::sharing {

// One download ask: its row and its one-shot answer, which resumes the waiting ask at once.
class ShareLinkAsk : public QObject {
    Q_OBJECT
public:
    int id = 0;
    lan::LinkShareRequest request;
    // Empty while the ask is open; the first answer fills it for good.
    std::optional<bool> value;
    QTimer expiry;

    void answer(bool yes)
    {
        if (value)
            return;
        value = yes;
        expiry.stop();
        Q_EMIT answered();
        // The waiter is empty when the answer came before the ask was awaited; await_ready() then
        // skips the suspension. The handle is cleared before resuming and nothing of the ask is
        // touched afterwards, because the resumed coroutine may drop the last reference to it.
        if (_waiter)
            std::exchange(_waiter, {}).resume();
    }

    struct Awaiter {
        ShareLinkAsk* ask;
        bool await_ready() const noexcept { return ask->value.has_value(); }
        void await_suspend(std::coroutine_handle<> waiter) const noexcept { ask->_waiter = waiter; }
        bool await_resume() const { return ask->value.value_or(false); }
    };
    Awaiter wait() { return Awaiter{this}; }

Q_SIGNALS:
    void answered();

private:
    // Room for one waiter: a second wait() on an open ask would overwrite the first handle, and
    // that coroutine would never resume.
    std::coroutine_handle<> _waiter;
};

ShareLinkSession::ShareLinkSession(std::unique_ptr<lan::LinkShareServer> server, Options options, QObject* parent)
    : QObject(parent)
    , _server(std::move(server))
    , _options(options)
{
    // Before the dialog hears of the change: an ask that comes or goes leaves the other asks' rows (and buttons).
    connect(this, &ShareLinkSession::changed, this, [this] {
        QList<QVariantMap> rows;
        for (const QVariant& ask : askList())
            rows << ask.toMap();
        _askRows.setRows(rows);
    });
    // Captures the bare session pointer, so _release() must clear the callback before the session
    // goes.
    _server->confirm = [this](lan::LinkShareRequest request) { return _ask(std::move(request)); };
    connect(_server.get(), &lan::LinkShareServer::pinBudgetSpentChanged, this, &ShareLinkSession::changed);
    connect(_server.get(), &lan::LinkShareServer::done, this, [this] {
        Q_EMIT changed();
        // The change is announced in either case, since url() turns empty on a stop. Only a stop
        // nobody here asked for is reported further.
        if (!_closing && !_released)
            Q_EMIT stoppedByItself();
    });
}

ShareLinkSession::~ShareLinkSession()
{
    // A destructor cannot await stop(), so it only refuses the open asks; the server then goes
    // with its member. The members still exist here, which the changed() sent by each refusal
    // relies on.
    _release();
}

QString ShareLinkSession::url() const
{
    return _server->isStopped() ? QString() : _server->url().value_or(QString());
}

QString ShareLinkSession::pinText() const
{
    return _server->pin ? formatPin(*_server->pin) : QString();
}

QString ShareLinkSession::formatPin(const QString& pin)
{
    // Other lengths come back unchanged, as a split after three digits suits only six.
    return pin.size() == 6 ? pin.left(3) + u' ' + pin.mid(3) : pin;
}

QVariantList ShareLinkSession::askList() const
{
    QVariantList out;
    for (const auto& a : _asks)
        out << QVariantMap{{QStringLiteral("id"), a->id}, {QStringLiteral("address"), a->request.clientAddress},
            {QStringLiteral("fileName"), a->request.fileName}, {QStringLiteral("size"), a->request.size}};
    return out;
}

QCoro::Task<bool> ShareLinkSession::_ask(lan::LinkShareRequest request)
{
    if (_acceptAll)
        co_return true;
    // Shared, because the list drops the ask on its answer while this coroutine still has to read
    // the value.
    auto ask = std::make_shared<ShareLinkAsk>();
    ask->id = _nextId++;
    ask->request = std::move(request);
    // The server gives up on the ask after the same time: the row goes with it.
    ask->expiry.setSingleShot(true);
    ask->expiry.setInterval(_options.confirmTimeout);
    connect(&ask->expiry, &QTimer::timeout, ask.get(), [raw = ask.get()] { raw->answer(false); });
    // The lambda holds a raw pointer: a shared one stored in the ask's own connection would keep
    // the ask alive forever.
    connect(ask.get(), &ShareLinkAsk::answered, this, [this, raw = ask.get()] {
        _asks.removeIf([raw](const auto& a) { return a.get() == raw; });
        Q_EMIT changed();
    });
    ask->expiry.start();
    _asks.append(ask);
    Q_EMIT changed();
    // A slot on changed() may already have answered; the wait then returns at once.
    const bool yes = co_await ask->wait();
    co_return yes;
}

void ShareLinkSession::_answer(int askId, bool yes)
{
    // An id no longer listed, such as one whose time ran out, is ignored.
    for (const auto& a : _asks)
        if (a->id == askId) {
            const auto keep = a; // the answer removes it from the list
            keep->answer(yes);
            return;
        }
}

void ShareLinkSession::setAcceptAll(bool on)
{
    if (_acceptAll == on)
        return;
    // Set before the waiting asks are answered, so one that comes in meanwhile is allowed too. The
    // loop runs over a copy because each answer removes an entry from _asks.
    _acceptAll = on;
    if (on) {
        const auto waiting = _asks;
        for (const auto& a : waiting)
            a->answer(true);
    }
    Q_EMIT changed();
}

void ShareLinkSession::setAskPin(bool on)
{
    if (on)
        _server->pin = lan::LinkShareServer::newPin();
    else
        _server->pin.reset();
    Q_EMIT changed();
}

void ShareLinkSession::close()
{
    // Only marks the stop as wanted; the asks and the server are left to finish().
    _closing = true;
}

void ShareLinkSession::_release()
{
    if (_released)
        return;
    _released = true;
    // The callback goes first, so no new ask joins while the open ones are refused. Swapping the
    // list out keeps the loop clear of the removals each answer triggers.
    _server->confirm = nullptr;
    const auto waiting = std::exchange(_asks, {});
    for (const auto& a : waiting)
        a->answer(false);
}

QCoro::Task<void> ShareLinkSession::finish()
{
    _release();
    co_await _server->stop();
    Q_EMIT changed();
}

QCoro::Task<void> shareFilesByLink(
    lan::TransferService& service, QStringList paths, std::function<void(ShareLinkSession*)> open)
{
    if (paths.isEmpty())
        co_return;
    std::unique_ptr<lan::LinkShareServer> server;
    try {
        server = co_await service.startLinkShare(paths);
    } catch (const std::exception& e) {
        std::shared_ptr<const l10n::AppLocalizations> texts;
        try {
            // Only the language part is looked up: "de_DE" becomes "de". A language whose lookup
            // throws falls back to English, so the failure still gets its notice.
            texts = l10n::lookupAppLocalizations(QLocale().name().section(u'_', 0, 0));
        } catch (const std::exception&) {
            texts = l10n::lookupAppLocalizations(QStringLiteral("en"));
        }
        kit::AppNotification::error(texts->shareLinkFailed(QString::fromUtf8(e.what())));
        co_return;
    }
    if (!server)
        co_return;
    // Created without a parent, so the receiver of the pointer has to delete it.
    open(new ShareLinkSession(std::move(server)));
}

} // namespace tavelo::sharing

#include "share_link_session.moc"
