#pragma once

// Stand-ins for the screens of pairing: a waiting-dialog surface and request dialogs that record what the flow
// and the host do with them, and let a test press their buttons.

#include "features/device_ring/pairing/pairing_dialog.h"
#include "features/device_ring/pairing/pairing_request_host.h"

#include <QList>
#include <QObject>

#include <memory>

namespace tavelo::test {

// What happened to one attempt's waiting dialog; shared with the surface the attempt owns.
struct WaitingDialogLog {
    int opens = 0;
    int closes = 0; // closed by the flow
    bool open = false;
    bool mounted = true;
    std::shared_ptr<pairing::PairingDialogController> controller;
    std::function<void(pairing::PairingDialogResult)> closedByUser;
    QList<pairing::PairingNotice> notices;

    // A button of the dialog; nothing once it is closed.
    void press(pairing::PairingDialogResult result)
    {
        if (!open)
            return;
        open = false;
        closedByUser(result);
    }
    QStringList noticeKeys() const
    {
        QStringList keys;
        for (const auto& n : notices)
            keys << n.key;
        return keys;
    }
};

class FakeWaitingSurface final : public pairing::PairingDialogSurface {
public:
    explicit FakeWaitingSurface(std::shared_ptr<WaitingDialogLog> log)
        : _log(std::move(log))
    {
    }
    void open(std::shared_ptr<pairing::PairingDialogController> controller,
        std::function<void(pairing::PairingDialogResult)> closedByUser) override
    {
        ++_log->opens;
        _log->open = true;
        _log->controller = std::move(controller);
        _log->closedByUser = std::move(closedByUser);
    }
    void close() override
    {
        ++_log->closes;
        _log->open = false;
    }
    bool mounted() const override { return _log->mounted; }
    void notify(const pairing::PairingNotice& notice) override { _log->notices << notice; }

private:
    std::shared_ptr<WaitingDialogLog> _log;
};

// One request dialog the host opened.
struct RequestDialog {
    pairing::PairRequestRef request;
    pairing::PairingRequestCountdown* countdown = nullptr;
    std::function<void(bool)> answered;
    std::unique_ptr<QObject> object = std::make_unique<QObject>();
    bool open = true;
    bool withdrawnNotice = false;

    // Accept or Decline; nothing once it is closed.
    void press(bool accept)
    {
        if (!open)
            return;
        open = false;
        answered(accept);
    }
};

struct RequestDialogsLog {
    bool ready = true;
    QList<std::shared_ptr<RequestDialog>> dialogs; // in the order opened
    QList<pairing::PairRequestAlert> alerts;

    QList<std::shared_ptr<RequestDialog>> openOnes() const
    {
        QList<std::shared_ptr<RequestDialog>> out;
        for (const auto& d : dialogs)
            if (d->open)
                out << d;
        return out;
    }
};

class FakeRequestDialogs final : public pairing::PairingRequestDialogs {
public:
    explicit FakeRequestDialogs(std::shared_ptr<RequestDialogsLog> log)
        : _log(std::move(log))
    {
    }
    bool ready() const override { return _log->ready; }
    QObject* open(const pairing::PairRequestRef& request, pairing::PairingRequestCountdown* countdown,
        std::function<void(bool)> answered) override
    {
        auto dialog = std::make_shared<RequestDialog>();
        dialog->request = request;
        dialog->countdown = countdown;
        dialog->answered = std::move(answered);
        _log->dialogs << dialog;
        return dialog->object.get();
    }
    void close(QObject* object, bool withdrawnNotice, const QString&) override
    {
        for (const auto& d : _log->dialogs)
            if (d->object.get() == object) {
                d->open = false;
                d->withdrawnNotice = withdrawnNotice;
            }
    }
    void announce(const pairing::PairRequestAlert& alert) override { _log->alerts << alert; }

private:
    std::shared_ptr<RequestDialogsLog> _log;
};

} // namespace tavelo::test
