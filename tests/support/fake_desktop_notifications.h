#pragma once

#include "platform/desktop_notifications.h"

#include <QList>

namespace tavelo::test {

// System notifications in memory: records what was shown; `failure` makes show fail with that text, `permitted`
// is what initialize answers; click() stands for the user clicking a notification.
class FakeDesktopNotifications final : public DesktopNotifications {
public:
    struct Shown {
        int id;
        QString title, body;
        bool sound;
    };

    QCoro::Task<bool> initialize() override
    {
        ++initializeCalls;
        co_return permitted;
    }
    QCoro::Task<Status> show(int id, QString title, QString body, bool sound) override
    {
        if (!failure.isEmpty()) {
            co_return Status::fail(failure.toStdString());
        }
        shown.append({id, title, body, sound});
        co_return okStatus();
    }
    void click(int id) { Q_EMIT clicked(id); }

    bool permitted = true;
    QString failure;
    int initializeCalls = 0;
    QList<Shown> shown;
};

} // namespace tavelo::test
