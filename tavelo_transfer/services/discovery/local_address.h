#pragma once

#include "services/discovery/lan_interface.h"

#include <qcoro/qcorotask.h>

#include <QList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tavelo::lan {

// Finds the IPv4 address this device announces and remembers the interface it belongs to.
class LocalAddressLookup {
public:
    // The native core's interface list; may throw (any failure counts as an empty list).
    using InterfaceSource = std::function<QList<LanInterface>()>;
    static constexpr std::chrono::milliseconds kSystemListLimit{3000};

    explicit LocalAddressLookup(InterfaceSource native, InterfaceSource system = systemInterfaces,
        std::chrono::milliseconds systemLimit = kSystemListLimit);
    ~LocalAddressLookup();
    LocalAddressLookup(const LocalAddressLookup&) = delete;
    LocalAddressLookup& operator=(const LocalAddressLookup&) = delete;

    // The address to announce: that of the best interface of the native list, else of the system list; "127.0.0.1"
    // when neither has one. Updates the picked interface and logs "[Network] announcing ..." when it changes.
    QCoro::Task<QString> getLocalIp();

    // Chosen by the last lookup that found an interface; a lookup that finds none keeps the previous one.
    const std::optional<LanInterface>& pickedInterface() const { return _picked; }
    const std::optional<QString>& directedBroadcast() const { return _directedBroadcast; }

    // The system's IPv4 interfaces without loopback and link-local addresses, with an empty netmask and no broadcast.
    static QList<LanInterface> systemInterfaces();

private:
    QCoro::Task<QList<LanInterface>> _systemList();

    InterfaceSource _native;
    InterfaceSource _system;
    std::chrono::milliseconds _systemLimit;
    std::optional<LanInterface> _picked;
    std::optional<QString> _directedBroadcast;
    QString _lastLogLine;
    // Cleared when this object goes, so that a lookup still waiting for the system list does not touch it.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace tavelo::lan
