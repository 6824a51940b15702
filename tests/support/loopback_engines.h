#pragma once

// Real LAN engines for tests that need a peer: each NativeTransferService listens on a free loopback port, keeps its
// preferences in memory and its secrets in a fake store, and has its own data and download folders. Two of them
// see each other as discovery would and can pair as a completed pairing would (certificates pinned both ways).
//   PairedEngines peers;                                   // "Atelier" and "Bureau"
//   const QString id = runTask(peers.b.service->sendFiles(peers.a.id(), {path}));
// Link with tavelo_lan.

#include "fake_secure_store.h"
#include "memory_preference_store.h"
#include "native_service_internals.h"
#include "run_task.h"
#include "services/connections/transfer_server.h"
#include "services/discovery/discovery.h"
#include "services/native_transfer_service.h"
#include "services/pairing/pairing_recorder.h"
#include "services/security/identity_service.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

namespace tavelo::test {

struct LoopbackEngine {
    struct Options {
        const Clock* clock = nullptr; // the system clock when none
        lan::NativeTransferService::Seams seams;
        QString deviceId; // a stored device id to start with; a new one when empty
        bool withDownloads = true; // the download folder <home>/dl; none ("") when false
    };

    QTemporaryDir home;
    std::shared_ptr<MemoryPreferenceStore> prefs = std::make_shared<MemoryPreferenceStore>();
    std::shared_ptr<FakeSecureStore> secrets = std::make_shared<FakeSecureStore>();
    std::unique_ptr<lan::NativeTransferService> service;

    explicit LoopbackEngine(const QString& name)
        : LoopbackEngine(name, Options{})
    {
    }
    LoopbackEngine(const QString& name, Options options)
        : _options(std::move(options))
    {
        if (!_options.deviceId.isEmpty())
            prefs->setString(lan::NativeTransferService::kDeviceIdKey, _options.deviceId);
        start(name);
    }

    // A new engine over the same preferences, secrets and folders: the next run of the application.
    void restart()
    {
        const QString name = service->localDevice().name;
        service.reset();
        start(name);
    }

    QString id() const { return service->localDevice().id; }
    QString downloads() const { return home.filePath(QStringLiteral("dl")); }
    quint16 port() const { return *internalsOf(*service).transferServer().port(); }
    // This engine as another one on the same machine reaches it.
    lan::DeviceInfo reachable() const
    {
        return service->localDevice().copyWith({.ipAddress = QStringLiteral("127.0.0.1"), .port = port()});
    }
    // Puts the other engine into this one's devices table, as discovery would.
    void sees(const LoopbackEngine& other) const { internalsOf(*service).discovery().putDevice(other.reachable()); }
    // Stores the other engine as paired with its certificate pinned, as a completed pairing would, and waits
    // until the server trusts it.
    void pairWith(const LoopbackEngine& other, const QString& fingerprint = QStringLiteral("0123456789abcdef")) const
    {
        bool rebound = false;
        const auto c = QObject::connect(&internalsOf(*service).transferServer(), &lan::TransferServer::rebindFinished,
            [&rebound] { rebound = true; });
        // The device as announced, without an address to remember: nothing is ever sent to a fixed port.
        ASSERT_TRUE(internalsOf(*service).pairingRecorder().persist(
            other.id(), other.service->localDevice(), fingerprint, other.service->identity().certPem()));
        EXPECT_TRUE(pumpUntil([&] { return rebound; }));
        QObject::disconnect(c);
    }

private:
    void start(const QString& name)
    {
        service = std::make_unique<lan::NativeTransferService>(prefs, secrets,
            _options.clock ? *_options.clock : static_cast<const Clock&>(SystemClock::instance()), _options.seams);
        service->setAppDataDir(home.filePath(QStringLiteral("data")));
        runTask(service->initialize(lan::TransferConfig{
            .deviceName = name, .port = 0, .downloadDir = _options.withDownloads ? downloads() : QString()}));
        EXPECT_TRUE(pumpUntil([&] { return internalsOf(*service).transferServer().port().has_value(); }));
        internalsOf(*service).transferServer().setRebindPause(std::chrono::milliseconds(1));
    }

    Options _options;
};

// Two engines that see each other and are paired both ways.
struct PairedEngines {
    LoopbackEngine a;
    LoopbackEngine b;

    PairedEngines(const QString& nameA = QStringLiteral("Atelier"), const QString& nameB = QStringLiteral("Bureau"),
        LoopbackEngine::Options options = {})
        : a(nameA, options)
        , b(nameB, options)
    {
        a.pairWith(b);
        b.pairWith(a);
        a.sees(b);
        b.sees(a);
    }
};

} // namespace tavelo::test
