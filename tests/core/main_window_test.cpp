#include "run_task.h"
#include "shell/main_window.h"

#include <gtest/gtest.h>

using namespace tavelo;
using namespace tavelo::shell;

namespace {

class RecordingOps final : public MainWindowOps {
public:
    QStringList calls;
    QCoro::Task<void> show() override
    {
        calls << "show";
        co_return;
    }
    QCoro::Task<void> focus() override
    {
        calls << "focus";
        co_return;
    }
    QCoro::Task<void> removeSplash() override
    {
        calls << "remove";
        co_return;
    }
};

} // namespace

TEST(MainWindow, FirstRevealWaitsForTheFirstFrameBeforeRemovingTheSplash)
{
    RecordingOps ops;
    MainWindow window(ops);
    // The task is held, not run to its end, because it cannot finish until revealAtStartup()
    // reports the first frame further down.
    auto early = window.reveal(); // e.g. a file opened at launch
    EXPECT_TRUE(window.revealed());
    EXPECT_EQ(ops.calls, QStringList({"show", "focus"}));
    test::runTask(window.reveal()); // a second reveal meanwhile only shows and focuses
    EXPECT_EQ(ops.calls, QStringList({"show", "focus", "show", "focus"}));

    ops.calls.clear();
    test::runTask(window.revealAtStartup()); // the first frame
    // Gives the waiting early reveal its turn to resume before it is checked for completion.
    test::drainEvents();
    EXPECT_TRUE(early.isReady());
    EXPECT_EQ(ops.calls, QStringList({"show", "focus", "remove"}));

    ops.calls.clear();
    test::runTask(window.revealAtStartup()); // the 5-second timer, later
    EXPECT_EQ(ops.calls, QStringList({"show", "focus"}));
}

TEST(MainWindow, StartupSignalFirstRemovesTheSplashOnce)
{
    RecordingOps ops;
    MainWindow window(ops);
    test::runTask(window.revealAtStartup());
    test::runTask(window.revealAtStartup());
    test::runTask(window.reveal());
    EXPECT_EQ(ops.calls.count("remove"), 1);
    EXPECT_EQ(ops.calls.mid(0, 3), QStringList({"show", "focus", "remove"}));
}

TEST(MainWindow, HostRevealAndTheSplashChannel)
{
    InProcessMessenger messenger;
    RecordingOps ops;
    MainWindow window(ops);
    window.listenForReveal(messenger.appSide());
    MethodChannel host(messenger.hostSide(), MainWindow::kSplashChannel);

    // An unknown method is answered with success but must not touch the window.
    const MethodResult other = test::runTask(host.call("whatever"));
    EXPECT_TRUE(other.isSuccess());
    EXPECT_TRUE(ops.calls.isEmpty());

    // Gets the first-frame wait and the splash removal out of the way, so the host's reveal can
    // finish at once and records only show and focus.
    test::runTask(window.revealAtStartup());
    ops.calls.clear();
    const MethodResult revealed = test::runTask(host.call("reveal"));
    EXPECT_TRUE(revealed.isSuccess());
    EXPECT_EQ(ops.calls, QStringList({"show", "focus"}));
}

// "remove" without a host handler, or answered with an error, is ignored.
TEST(MainWindow, RemoveSplashIgnoresEveryFailure)
{
    InProcessMessenger messenger;
    class NoWindow final : public AppWindow {
        void setMinimumSize(QSize) override { }
        void setTitle(const QString&) override { }
        void show() override { }
        void focus() override { }
    } appWindow;
    WindowManagerMainWindowOps ops(appWindow, messenger.appSide());
    // No handler is set on the host side yet; the test passes if the task simply ends without
    // throwing.
    test::runTask(ops.removeSplash());

    MethodChannel host(messenger.hostSide(), MainWindow::kSplashChannel);
    QStringList seen;
    host.setMethodCallHandler([&](const MethodCall& call, const MethodChannel::Reply& reply) {
        seen << call.method;
        reply(MethodResult::error("broken"));
    });
    test::runTask(ops.removeSplash());
    // Proves that the call reached the host, so the error reply really was received and ignored.
    EXPECT_EQ(seen, QStringList({"remove"}));
}
