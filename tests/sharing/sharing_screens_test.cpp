// The clipboard page (empty and full), the send-text dialog over the limit, the sharing page with both badges and
// the share dialog of a real link share with a PIN and two asks, drawn offscreen (PNGs in the test-artifact
// folder); zbarimg reads the dialog's QR code back as the link.
#include "app_providers.h"
#include "fake_clipboard.h"
#include "fake_clock.h"
#include "features/clipboard/clipboard_notifier.h"
#include "features/clipboard/text_messages_notifier.h"
#include "features/clipboard/ui/clipboard_views.h"
#include "features/sharing/share_link_session.h"
#include "features/sharing/sharing_notifier.h"
#include "features/sharing/ui/sharing_views.h"
#include "http_test_support.h"
#include "screen_view.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QQuickItem>
#include <QStandardPaths>
#include <QTest>

namespace tavelo::sharing {
namespace {

using test::AppProviders;
using test::drainEvents;
using test::ScreenView;

// The members are declared in the order they depend on each other: `app` holds the service that
// the three notifiers take, and `screen` comes last, so it is destroyed first, while the notifiers
// its views were given are still alive.
class TextsAndSharingScreens : public ::testing::Test {
protected:
    AppProviders app;
    std::shared_ptr<test::FakeClipboard> system = std::make_shared<test::FakeClipboard>();
    clipboard::ClipboardNotifier clipboard{app.service, app.settings, system};
    clipboard::TextMessagesNotifier texts{app.service};
    SharingNotifier sharing{app.service};
    ScreenView screen;

    // The views get pointers to the fixture's notifiers, so each test installs its own set before
    // it loads a scene. Draining the events lets the work that the notifiers queued while being
    // built finish, so that it can't land in the middle of a test.
    void SetUp() override
    {
        clipboard::ClipboardViews::install(&clipboard, &texts);
        SharingViews::install(&sharing, &app.service);
        drainEvents();
    }
    QString text(const QString& name) const
    {
        auto* item = screen.find<QObject>(name);
        return item ? item->property("text").toString() : QStringLiteral("<none>");
    }
};

constexpr const char* kClipboardScene = R"(
import QtQuick
import Tavelo.Kit as Kit
import Tavelo.Clipboard
Rectangle { color: Kit.Theme.pageBackground; ClipboardView { anchors.fill: parent } }
)";

TEST_F(TextsAndSharingScreens, clipboardPageEmptyThenWithTextsAndHistory)
{
    ASSERT_TRUE(screen.load(kClipboardScene, {720, 560})) << screen.errors().toStdString();
    EXPECT_TRUE(screen.find("emptyClipboard")->isVisible());
    ScreenView::save(screen.grab(), "clipboard-empty");

    // One reading of the clock serves all entries, which fixes their distances: Anna's text is 120
    // seconds older than the one from the laptop, so the list, newest first, has to end with it.
    const QDateTime now = QDateTime::currentDateTime();
    Q_EMIT app.service.textMessageReceived(
        {.text = "<img src=x> stays text", .otherDevice = "Anna's phone", .time = now.addSecs(-120), .received = true});
    Q_EMIT app.service.textMessageReceived(
        {.text = "https://example.org/notes", .otherDevice = "Laptop", .time = now, .received = true});
    for (int i = 0; i < 3; ++i)
        Q_EMIT app.service.clipboardUpdated({.content = QString("Copied line %1 ").arg(i).repeated(i == 2 ? 20 : 1),
            .fromDevice = i == 1 ? "Laptop" : "Studio",
            .time = now.addSecs(-600 + i * 60)});
    drainEvents();
    EXPECT_FALSE(screen.find("emptyClipboard")->isVisible());
    const auto rows = screen.findItems("textRow");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(screen.findItems("historyRow").size(), 3);
    EXPECT_EQ(
        rows.last()->findChild<QQuickItem*>("entryPreview")->property("text").toString(), "<img src=x> stays text");
    EXPECT_EQ(rows.first()->findChild<QQuickItem*>("entryOrigin")->property("text").toString(), "From Laptop");
    ScreenView::save(screen.grab(), "clipboard-full");
}

// The limit is 64 * 1024 = 65536. The test goes over it by one, then exactly to it, then to an
// empty text. Each `x` is one byte in UTF-8, so here the number of characters and the number of
// bytes are the same.
TEST_F(TextsAndSharingScreens, sendTextDialogRefusesMoreThan64KB)
{
    ASSERT_TRUE(screen.load("import QtQuick\nItem {}", {640, 420})) << screen.errors().toStdString();
    auto* dialog = clipboard::ClipboardViews().showSendTextDialog(
        screen.root(), {{"id", "d1"}, {"name", "Anna's phone"}}, QString(65537, u'x'));
    ASSERT_TRUE(dialog);
    drainEvents();
    EXPECT_EQ(dialog->property("title").toString(), "Send a text to Anna's phone");
    EXPECT_EQ(text("sendTextError"), "Too long: 64 KB at most");
    EXPECT_TRUE(screen.find("sendTextError")->isVisible());
    EXPECT_FALSE(screen.find<QObject>("sendTextSend")->property("enabled").toBool());
    ScreenView::save(screen.grab(), "send-text-too-long");

    // 65536 is still accepted: the error goes away and Send comes back without the dialog being
    // opened again.
    screen.find<QObject>("sendTextField")->setProperty("text", QString(65536, u'x'));
    drainEvents();
    EXPECT_FALSE(screen.find("sendTextError")->isVisible());
    EXPECT_TRUE(screen.find<QObject>("sendTextSend")->property("enabled").toBool());
    screen.find<QObject>("sendTextField")->setProperty("text", QString());
    drainEvents();
    EXPECT_FALSE(screen.find<QObject>("sendTextSend")->property("enabled").toBool());
}

constexpr const char* kSharingScene = R"(
import QtQuick
import Tavelo.Kit as Kit
import Tavelo.Sharing
Rectangle { color: Kit.Theme.pageBackground; SharingView { anchors.fill: parent } }
)";

TEST_F(TextsAndSharingScreens, sharingPageWithBothBadges)
{
    app.service.sharedDirectories = {{.path = "/home/me/Pictures/Holidays 2024", .alias = "Holidays", .readOnly = true},
        {.path = "/srv/exchange/inbox", .alias = "<b>Inbox</b>", .readOnly = false}};
    // The notifier's first load already ran in SetUp, before this list was set, so the page needs
    // another one.
    test::runTask(sharing.load());
    ASSERT_TRUE(screen.load(kSharingScene, {760, 360})) << screen.errors().toStdString();
    drainEvents();
    const auto badges = screen.findItems("shareBadge");
    ASSERT_EQ(badges.size(), 2);
    EXPECT_EQ(badges.first()->property("label").toString(), "Read Only");
    EXPECT_EQ(badges.last()->property("label").toString(), "Read & Write");
    // The alias keeps its tags as plain characters, and the badges above follow the order of the
    // service's list: read-only first, then writable.
    EXPECT_EQ(screen.findItems("shareAlias").last()->property("text").toString(), "<b>Inbox</b>");
    ScreenView::save(screen.grab(), "sharing-page");

    app.service.sharedDirectories.clear();
    test::runTask(sharing.load());
    drainEvents();
    EXPECT_TRUE(screen.find("emptyShares")->isVisible());
    ScreenView::save(screen.grab(), "sharing-empty");
}

TEST_F(TextsAndSharingScreens, shareDialogWithPinAndTwoAsksAndAReadableQrCode)
{
    auto server = std::make_unique<lan::LinkShareServer>(QHostAddress(QHostAddress::LocalHost),
        test::TestCertificate::make().serverConfiguration(),
        QList<lan::SendPath>{{"/tmp/a.jpg", "a.jpg"}, {"/tmp/b.pdf", "b.pdf"}});
    const QString url = test::runTask(server->start());
    // A bare pointer, since the dialog takes the session over: the test deletes nothing and waits
    // at the end for the session to be gone.
    auto* session = new ShareLinkSession(std::move(server));
    session->setAskPin(true);
    // Both asks are opened before the dialog exists, so it has to show what already waits. The
    // coroutine takes its values as parameters, which are kept in its frame; captures would be
    // gone with the lambda object at the end of the statement, while the ask is still open.
    for (const auto& [name, size] : {std::pair{"holiday <1>.jpg", 2'400'000}, std::pair{"report.pdf", 18'000}})
        (void)[](ShareLinkSession * s, QString n, qint64 sz)->QCoro::Task<void>
        {
            lan::LinkShareRequest request{"192.168.1.23", n, sz}; // named: see sharing_test.cpp
            auto asking = s->server().confirm(std::move(request));
            co_await std::move(asking);
        }
    (session, QString::fromUtf8(name), size);

    ASSERT_TRUE(screen.load(
        "import QtQuick\nimport Tavelo.Kit as Kit\nRectangle { color: Kit.Theme.pageBackground }", {760, 720}))
        << screen.errors().toStdString();
    ASSERT_TRUE(SharingViews::showShareLinkDialog(screen.root(), session));
    drainEvents();
    EXPECT_EQ(screen.findItems("shareLinkAsk").size(), 2);
    EXPECT_EQ(text("shareLinkPin"), session->pinText());
    EXPECT_EQ(text("shareLinkUrl"), url);
    const QString shot = ScreenView::save(screen.grab(), "share-link-dialog");

    // A missing tool fails the test but doesn't end it, so the steps that stop the session still
    // run and the dialog is taken down.
    if (QStandardPaths::findExecutable("zbarimg").isEmpty()) {
        ADD_FAILURE() << "zbarimg is not installed (scripts/install-deps.sh installs it)";
    } else {
        QProcess zbar;
        // zbarimg reads the saved picture, which checks the code as drawn. With --raw it prints
        // only the content, and trimming takes the line end off.
        zbar.start("zbarimg", {"--quiet", "--raw", shot});
        ASSERT_TRUE(zbar.waitForFinished(30000));
        EXPECT_EQ(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), url);
    }

    // Stop sharing: the dialog closes, the asks are refused and the server stops.
    QPointer<ShareLinkSession> watched(session);
    QPointer<QObject> dialog(screen.find<QObject>("shareLinkDialog"));
    ASSERT_TRUE(dialog);
    auto* stop = screen.find("shareLinkStop");
    ASSERT_TRUE(stop);
    QTest::mouseClick(
        &screen.view(), Qt::LeftButton, {}, stop->mapToScene(QPointF(stop->width() / 2, stop->height() / 2)).toPoint());
    ASSERT_TRUE(test::pumpUntil([&] { return !dialog; }, 5000)) << "the dialog stays";
    ASSERT_TRUE(test::pumpUntil([&] { return !watched; }, 5000)) << "the session stays";
}

TEST_F(TextsAndSharingScreens, shareDialogSaysWhenTooManyWrongPinsCame)
{
    // The server measures its PIN window with this clock, so the test can jump past the window
    // instead of waiting.
    test::FakeClock clock;
    const auto cert = test::TestCertificate::make();
    auto server = std::make_unique<lan::LinkShareServer>(QHostAddress(QHostAddress::LocalHost),
        cert.serverConfiguration(), QList<lan::SendPath>{{"/tmp/a.jpg", "a.jpg"}}, clock);
    const QString url = test::runTask(server->start());
    auto* session = new ShareLinkSession(std::move(server));
    session->setAskPin(true);
    ASSERT_TRUE(screen.load(
        "import QtQuick\nimport Tavelo.Kit as Kit\nRectangle { color: Kit.Theme.pageBackground }", {760, 720}))
        << screen.errors().toStdString();
    ASSERT_TRUE(SharingViews::showShareLinkDialog(screen.root(), session));
    drainEvents();
    EXPECT_FALSE(screen.find("shareLinkPinBudgetSpent")->isVisible());

    // Wrong PINs from a browser, spread out in time so that its address is never locked out.
    test::RawHttpClient browser(QUrl(url).port(), cert.certificate);
    ASSERT_TRUE(browser.ok);
    const QByteArray path = QUrl(url).path().toUtf8();
    const QString right = session->server().pin.value();
    for (int i = 0; i < lan::LinkShareServer::kMaxWrongPinsInAll; ++i) {
        // The clock jumps past the window after each kMaxWrongPins - 1 tries, so the count for the
        // one address stays one below its limit while the total goes up. If that limit were 5, the
        // jumps would come at i = 0, 4, 8 and so on.
        if (i % (lan::LinkShareServer::kMaxWrongPins - 1) == 0)
            clock.advanceMs(lan::LinkShareServer::kWrongPinWindowMs + 1);
        // 100000 is wrong unless it happens to be the PIN; then 100001 is sent.
        const QByteArray wrong = QByteArray::number(right == "100000" ? 100001 : 100000);
        browser.send("GET " + path + "?pin=" + wrong + " HTTP/1.1\r\nHost: localhost\r\n\r\n");
        ASSERT_TRUE(browser.next()) << i;
    }
    drainEvents();
    EXPECT_TRUE(session->pinBudgetSpent());
    EXPECT_TRUE(screen.find("shareLinkPinBudgetSpent")->isVisible());
    EXPECT_EQ(text("shareLinkPinBudgetSpent"),
        "Too many wrong PINs were tried: this link no longer takes any PIN. Stop sharing and share again for a new "
        "link.");
    ScreenView::save(screen.grab(), "share-link-dialog-pin-budget-spent");

    // Stopping has to work in this state too, and it must free the session as in the test above.
    QPointer<ShareLinkSession> watched(session);
    auto* stop = screen.find("shareLinkStop");
    ASSERT_TRUE(stop);
    QTest::mouseClick(
        &screen.view(), Qt::LeftButton, {}, stop->mapToScene(QPointF(stop->width() / 2, stop->height() / 2)).toPoint());
    ASSERT_TRUE(test::pumpUntil([&] { return !watched; }, 5000)) << "the session stays";
}

} // namespace
} // namespace tavelo::sharing
