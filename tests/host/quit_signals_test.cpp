#include "quit_signals.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <csignal>

using tavelo::host::QuitSignals;

namespace {
void (*currentHandler(int number))(int)
{
    struct sigaction now { };
    sigaction(number, nullptr, &now);
    return now.sa_handler;
}
} // namespace

// SIGTERM and SIGINT reach the event loop as `received` instead of ending the process; one object handles them, and
// its end gives them back their default action.
TEST(QuitSignals, DeliversTermAndIntToTheEventLoopOnce)
{
    {
        QuitSignals quit;
        ASSERT_TRUE(quit.installed());
        QuitSignals second;
        EXPECT_FALSE(second.installed());
        QSignalSpy received(&quit, &QuitSignals::received);
        for (const int number : {SIGTERM, SIGINT}) {
            ASSERT_EQ(::raise(number), 0);
            ASSERT_TRUE(received.wait(5000)) << QuitSignals::name(number).toStdString();
            EXPECT_EQ(received.takeFirst().at(0).toInt(), number);
        }
        EXPECT_EQ(QuitSignals::name(SIGTERM), "SIGTERM");
        EXPECT_EQ(QuitSignals::name(SIGINT), "SIGINT");
    }
    EXPECT_EQ(currentHandler(SIGTERM), SIG_DFL);
    EXPECT_EQ(currentHandler(SIGINT), SIG_DFL);

    QuitSignals again; // a later object takes them over again
    EXPECT_TRUE(again.installed());
}
