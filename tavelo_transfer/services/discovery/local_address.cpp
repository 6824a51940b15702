#include "local_address.h"

#include "services/discovery/discovery_targets.h"
#include "tavelo_lan_discovery_log.h"

#include <qcoro/qcorosignal.h>

#include <QFutureWatcher>
#include <QNetworkInterface>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace tavelo::lan {

namespace {

QString orNull(const std::optional<QString>& text)
{
    return text ? *text : QStringLiteral("null");
}

// Threads of their own for the system's interface list: queued behind the shared pool's work (hashing, listings) on
// a busy machine, the list missed its time limit and the device announced no address until the next heartbeat.
QThreadPool& interfaceListPool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(2);
        return p;
    }();
    return *pool;
}

} // namespace

LocalAddressLookup::LocalAddressLookup(
    InterfaceSource native, InterfaceSource system, std::chrono::milliseconds systemLimit)
    : _native(std::move(native))
    , _system(std::move(system))
    , _systemLimit(systemLimit)
{
}

LocalAddressLookup::~LocalAddressLookup()
{
    *_alive = false;
}

QList<LanInterface> LocalAddressLookup::systemInterfaces()
{
    QList<LanInterface> out;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
            const QHostAddress ip = entry.ip();
            if (ip.protocol() != QAbstractSocket::IPv4Protocol || ip.isLoopback() || ip.isLinkLocal())
                continue;
            // The prefix as the system has it: without it the subnet would be taken for a /24.
            const QHostAddress mask = entry.netmask();
            const QHostAddress broadcast = entry.broadcast();
            out.append(LanInterface{.name = iface.name(),
                .address = ip.toString(),
                .netmask = mask.isNull() ? QString() : mask.toString(),
                .broadcast = broadcast.isNull() ? std::nullopt : std::optional<QString>(broadcast.toString())});
        }
    }
    return out;
}

QCoro::Task<QList<LanInterface>> LocalAddressLookup::_systemList()
{
    if (!_system)
        co_return QList<LanInterface>{};
    // Runs on a worker thread with a copy of the source, so nothing of this object is used after the wait.
    QFutureWatcher<QList<LanInterface>> watcher;
    watcher.setFuture(QtConcurrent::run(&interfaceListPool(), _system));
    auto finishing = qCoro(&watcher, &QFutureWatcherBase::finished, _systemLimit);
    const auto finished = co_await std::move(finishing);
    if (!finished || watcher.future().isCanceled())
        co_return QList<LanInterface>{};
    try {
        co_return watcher.result();
    } catch (const std::exception&) {
        co_return QList<LanInterface>{};
    }
}

QCoro::Task<QString> LocalAddressLookup::getLocalIp()
{
    QList<LanInterface> list;
    try {
        if (_native)
            list = _native();
    } catch (const std::exception& e) {
        qCDebug(lcTaveloLanDiscovery) << "native interface list failed:" << e.what();
        list.clear();
    }
    if (list.isEmpty()) {
        const auto alive = _alive;
        auto listing = _systemList();
        list = co_await std::move(listing);
        if (!*alive)
            co_return QStringLiteral("127.0.0.1");
    }

    const auto best = discovery_targets::pickLanInterface(list);
    if (!best)
        co_return QStringLiteral("127.0.0.1");
    _picked = best;
    _directedBroadcast = discovery_targets::directedBroadcastOf(*best);

    QStringList entries;
    for (const LanInterface& i : list) {
        QString e = i.name + u'=' + i.address;
        if (!i.netmask.isEmpty())
            e += u'/' + i.netmask;
        e += QStringLiteral(" bcast ") + orNull(discovery_targets::directedBroadcastOf(i));
        entries.append(e);
    }
    const QString line = QStringLiteral("%1 on %2, broadcast %3, of %4: %5")
                             .arg(best->address, best->name, orNull(_directedBroadcast))
                             .arg(list.size())
                             .arg(entries.join(QStringLiteral(", ")));
    if (line != _lastLogLine) {
        qCInfo(lcTaveloLanDiscovery).noquote() << "[Network] announcing" << line;
        _lastLogLine = line;
    }
    co_return best->address;
}

} // namespace tavelo::lan
