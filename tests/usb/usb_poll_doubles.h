#pragma once

// Test doubles for the USB polls: a probe whose answers a test scripts or holds back, and a pause timer that a test
// fires by hand.

#include "usb/application/usb_providers.h"

#include <qcoro/qcorosignal.h>

#include <QObject>
#include <QPointer>

#include <algorithm>
#include <deque>
#include <vector>

namespace tavelo::usb::test {

// Holds answers back until `release` while `held` is set.
class Gate : public QObject {
    Q_OBJECT
public:
    bool held = false;
    void release()
    {
        held = false;
        Q_EMIT opened();
    }
Q_SIGNALS:
    void opened();
};

class ScriptedProbe final : public UsbProbe {
public:
    mutable int calls = 0;
    mutable int running = 0;
    int mostAtOnce = 0;
    QList<UsbDeviceInfo> answer;
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();

    QCoro::Task<QList<UsbDeviceInfo>> listDevices() const override
    {
        ++calls;
        ++running;
        const_cast<ScriptedProbe*>(this)->mostAtOnce = std::max(mostAtOnce, running);
        const auto g = gate;
        if (g->held)
            co_await qCoro(g.get(), &Gate::opened);
        --running;
        co_return answer;
    }
};

class ManualPollTimer final : public PollTimer {
public:
    struct Pending {
        std::chrono::milliseconds pause;
        QPointer<QObject> context;
        std::function<void()> fire;
    };
    std::deque<Pending> pending;

    void start(std::chrono::milliseconds pause, QObject* context, std::function<void()> fire) override
    {
        pending.push_back({pause, context, std::move(fire)});
    }
    // Fires the oldest pending pause; false when none is pending.
    bool fireNext()
    {
        if (pending.empty())
            return false;
        Pending p = std::move(pending.front());
        pending.pop_front();
        if (p.context)
            p.fire();
        return true;
    }
};

} // namespace tavelo::usb::test
