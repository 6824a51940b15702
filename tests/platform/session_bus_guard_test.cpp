// Whether start-up blocks a private session bus: only when the session has neither an address nor the user's bus
// socket.
#include "platform/session_bus_guard.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tavelo;

TEST(SessionBusGuard, BlocksAutolaunchOnlyWithoutAnyBus)
{
    QTemporaryDir withBus;
    QTemporaryDir withoutBus;
    ASSERT_TRUE(withBus.isValid() && withoutBus.isValid());
    QFile socket(QDir(withBus.path()).filePath(QStringLiteral("bus")));
    ASSERT_TRUE(socket.open(QIODevice::WriteOnly));
    socket.close();

    const struct {
        QString address;
        QString runtimeDir;
        QString expected;
    } cases[] = {
        {"unix:path=/run/user/1000/bus", withoutBus.path(), ""}, // an address: left alone
        {"", withBus.path(), ""}, // the user's bus socket is found without one
        {"", withoutBus.path(), "disabled:"}, // no bus anywhere: no client may launch one
        {"  ", "", "disabled:"}, // a blank address and no runtime folder
    };
    for (const auto& c : cases)
        EXPECT_EQ(sessionBusAddressToSet(c.address, c.runtimeDir), c.expected)
            << c.address.toStdString() << " | " << c.runtimeDir.toStdString();
}
