// On a private Xvfb display: the share dialog of a real link share in a window, where headless Chromium opens the
// link, types the PIN as the dialog shows it (with its space) and asks for the file, xdotool clicks "Allow" and the
// browser's copy matches the file; and the clipboard page's copy, read back by xclip.
#include "app_providers.h"
#include "features/clipboard/clipboard_notifier.h"
#include "features/sharing/share_link_session.h"
#include "features/sharing/ui/sharing_views.h"
#include "http_test_support.h"
#include "platform/system_clipboard.h"
#include "screen_test_main.h"
#include "screen_view.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QQuickItem>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Plays both sides of a link share on one virtual display: this process serves the file and shows
// the dialog, while a browser started by a script acts as the receiver. Data flows from a
// generated file through the server to the download folder, and the two ends are compared by
// digest. Server, dialog and clipboard all depend on this process's event loop, so waits for
// outside programs that talk to them pump it instead of blocking. The clipboard test uses the same
// display but needs no window.
Q_IMPORT_QML_PLUGIN(Tavelo_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_StylePlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_AppPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_TransferPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_SharingPlugin)

namespace tavelo::sharing {
namespace {

using test::pumpUntil;
using test::ScreenView;

// Handed to the runner in main and checked first by each test, so a missing display gives a clear
// failure rather than a hang.
bool g_haveDisplay = false;

QByteArray sha256(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

TEST(ShareLinkInABrowser, ChromiumDownloadsAfterXdotoolClicksAllow)
{
    ASSERT_TRUE(g_haveDisplay) << "Xvfb could not start";
    for (const char* tool : {"chromium", "xdotool"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            GTEST_SKIP() << tool << " is not installed (scripts/install-deps.sh installs it)";

    test::AppProviders app;
    test::ScreenView screen;
    QTemporaryDir dir;
    // Three bytes over 1 MiB leave a short last piece for any power-of-two chunk size above 1, so
    // a transfer that handles only full chunks would not match.
    QByteArray content(1024 * 1024 + 3, Qt::Uninitialized);
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char((i * 13 + i / 977) & 0xff);
    QFile f(dir.filePath("report.bin"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    // Closing flushes the content to disk before the server is created over this path.
    f.close();

    auto server = std::make_unique<lan::LinkShareServer>(QHostAddress(QHostAddress::LocalHost),
        test::TestCertificate::make().serverConfiguration(),
        QList<lan::SendPath>{{dir.filePath("report.bin"), "report.bin"}});
    const QString url = test::runTask(server->start());
    // The server has to be started before this line, because its ownership moves into the session
    // here.
    auto* session = new ShareLinkSession(std::move(server));
    // The PIN is switched on before its text is read, and the browser then types that text
    // unchanged, blank included.
    session->setAskPin(true);
    const QString pin = session->pinText(); // typed as the dialog shows it ("257 113")
    ASSERT_TRUE(pin.contains(u' ')) << pin.toStdString();

    ASSERT_TRUE(screen.load(
        "import QtQuick\nimport Tavelo.Kit as Kit\nRectangle { color: Kit.Theme.pageBackground }", {760, 720}))
        << screen.errors().toStdString();
    ASSERT_TRUE(SharingViews::showShareLinkDialog(screen.root(), session));
    // The click further down goes to a point on the display, so the window must really be on it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen.view()));

    QTemporaryDir downloads;
    QProcess browser;
    browser.setProcessChannelMode(QProcess::MergedChannels);
    browser.start("/usr/bin/python3",
        {TAVELO_TESTS_DIR "/services/link_share/link_share_browser.py", url, pin, downloads.path()});
    // Whichever comes first ends the wait: the request to allow, or the end of the browser script.
    // In the second case the next check fails and prints the script's output.
    ASSERT_TRUE(pumpUntil(
        [&] { return !screen.findItems("shareLinkAllow").isEmpty() || browser.state() == QProcess::NotRunning; },
        90'000));
    ASSERT_FALSE(screen.findItems("shareLinkAllow").isEmpty()) << browser.readAll().toStdString();
    test::drainEvents();
    ScreenView::save(screen.grab(), "share-link-browser-ask");

    // A real click where the button is drawn.
    QQuickItem* allow = screen.findItems("shareLinkAllow").first();
    // xdotool works in coordinates of the whole display, so the centre of the button is mapped to
    // global ones and not to those of the window.
    const QPoint at = allow->mapToGlobal(QPointF(allow->width() / 2, allow->height() / 2)).toPoint();
    QProcess xdotool;
    // With --sync the click is sent only after the pointer has arrived; without it the click could
    // land on the old position.
    xdotool.start("xdotool", {"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "click", "1"});
    ASSERT_TRUE(xdotool.waitForFinished(30'000));

    // The file is served from this process, so the event loop has to run until the browser script
    // ends.
    ASSERT_TRUE(pumpUntil([&] { return browser.state() == QProcess::NotRunning; }, 120'000));
    const QByteArray output = browser.readAll();
    ASSERT_EQ(browser.exitCode(), 0) << output.toStdString();
    QFile saved(downloads.filePath("report.bin"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << output.toStdString();
    EXPECT_EQ(sha256(saved.readAll()), sha256(content));
    // The allowed request must be gone from the queue once the download is done.
    EXPECT_EQ(session->pendingAsks(), 0);

    auto* stop = screen.find("shareLinkStop");
    ASSERT_TRUE(stop);
    // This click is delivered straight to the window, so it takes scene coordinates, unlike the
    // one made by xdotool.
    QTest::mouseClick(
        &screen.view(), Qt::LeftButton, {}, stop->mapToScene(QPointF(stop->width() / 2, stop->height() / 2)).toPoint());
    QPointer<ShareLinkSession> watched(session);
    ASSERT_TRUE(pumpUntil([&] { return !watched; }));
}

TEST(ClipboardOnX11, CopiedTextIsWhatAnotherProgramReads)
{
    ASSERT_TRUE(g_haveDisplay) << "Xvfb could not start";
    if (QStandardPaths::findExecutable("xclip").isEmpty())
        GTEST_SKIP() << "xclip is not installed (scripts/install-deps.sh installs it)";
    test::AppProviders app;
    clipboard::ClipboardNotifier clipboard(app.service, app.settings, desktopClipboard());
    // Markup shows that the text is passed on as plain characters, and the emoji, which takes two
    // UTF-16 units, that the conversion to UTF-8 keeps it whole.
    const QString text = QStringLiteral("<img src=x> ünïcode 😀");
    clipboard.copyToClipboard(text);
    QProcess xclip;
    xclip.start("xclip", {"-o", "-selection", "clipboard"});
    // The owner of the selection is this process: its event loop must run while xclip asks.
    ASSERT_TRUE(pumpUntil([&] { return xclip.state() == QProcess::NotRunning; }, 30'000));
    EXPECT_EQ(QString::fromUtf8(xclip.readAllStandardOutput()), text);
}

} // namespace
} // namespace tavelo::sharing

int main(int argc, char** argv)
{
    return tavelo::test::runScreenTestsOnXvfb(
        argc, argv, TAVELO_TEST_ARTIFACTS "/sharing", tavelo::sharing::g_haveDisplay);
}
