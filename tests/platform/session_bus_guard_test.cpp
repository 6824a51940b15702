// Whether start-up blocks a private session bus: only when the session has neither an address nor the user's bus
// socket.
#include "platform/session_bus_guard.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <string>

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

    const std::string with = withBus.path().toStdString();
    const std::string without = withoutBus.path().toStdString();
    const struct {
        const char* address; // null: unset
        const char* runtimeDir;
        std::string_view expected;
    } cases[] = {
        {"unix:path=/run/user/1000/bus", without.c_str(), ""}, // an address: left alone
        {nullptr, with.c_str(), ""}, // the user's bus socket is found without one
        {"", with.c_str(), ""},
        {nullptr, without.c_str(), "disabled:"}, // no bus anywhere: no client may launch one
        {"  ", "", "disabled:"}, // a blank address and no runtime folder
        {nullptr, nullptr, "disabled:"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sessionBusAddressToSet(c.address, c.runtimeDir), c.expected)
            << (c.address ? c.address : "(unset)") << " | " << (c.runtimeDir ? c.runtimeDir : "(unset)");
}
