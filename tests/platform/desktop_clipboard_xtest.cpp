// The desktop clipboard on a real X server (Xvfb), against xclip: texts go both ways.
#include "platform/system_clipboard.h"
#include "run_task.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

namespace {

// Runs xclip while this process keeps serving its own clipboard; gives its standard output.
QByteArray xclip(const QStringList& args, const QByteArray& input = {})
{
    QProcess process;
    process.start("xclip", QStringList{"-selection", "clipboard"} + args);
    process.write(input);
    process.closeWriteChannel();
    tavelo::test::pumpUntil([&] { return process.state() == QProcess::NotRunning; });
    return process.readAllStandardOutput();
}

TEST(DesktopClipboard, TextsGoBothWaysWithOtherProgramsOfTheSession)
{
    if (QStandardPaths::findExecutable("xclip").isEmpty())
        GTEST_SKIP() << "xclip is not installed (scripts/install-deps.sh installs it)";
    const auto clipboard = tavelo::desktopClipboard();

    // xclip takes the selection in the background (until we take it back); the poll sees it once it has.
    xclip({"-i"}, "from xclip: Grüße");
    EXPECT_TRUE(tavelo::test::pumpUntil([&] { return clipboard->text() == QString::fromUtf8("from xclip: Grüße"); }))
        << clipboard->text().toStdString();

    clipboard->setText(QString::fromUtf8("from us: ☕ tea"));
    EXPECT_EQ(QString::fromUtf8(xclip({"-o"})), QString::fromUtf8("from us: ☕ tea"));
    EXPECT_EQ(clipboard->text(), QString::fromUtf8("from us: ☕ tea"));
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv); // the platform is the X server of $DISPLAY
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
