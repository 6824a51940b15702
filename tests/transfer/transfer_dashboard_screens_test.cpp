// The transfers page drawn offscreen over the registry of fakes, in light and dark (PNGs in the test-artifact
// folder): the empty page, a running transfer above a history of every state, the details of a moved file, and the
// row actions reaching the file manager and the send-again notice.
#include "app_providers.h"
#include "notifications/app_notification.h"
#include "notifications/notification_hub.h"
#include "notifications/tv_notification.h"
#include "run_task.h"
#include "screen_view.h"
#include "shared/platform/open_path.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMetaObject>
#include <QQuickItem>
#include <QTemporaryDir>

namespace tavelo::transfer {
namespace {

using lan::TransferDirection;
using lan::TransferState;
using test::AppProviders;
using test::drainEvents;
using test::ScreenView;

// Stands in for the platform's file manager, so no window opens during a test. It logs each
// request with its path in order and reports success.
class RecordingFileManager final : public FileManager {
public:
    QStringList calls;
    QCoro::Task<Result<bool>> revealInFileManager(QString path) override
    {
        calls << QStringLiteral("reveal ") + path;
        co_return Result<bool>::ok(true);
    }
    QCoro::Task<Result<bool>> openInFileManager(QString path) override
    {
        calls << QStringLiteral("open ") + path;
        co_return Result<bool>::ok(true);
    }
};

// The page fills the root rectangle, so the size given to screen.load is the size the page is laid
// out in.
constexpr const char* kPage = R"(
import QtQuick
import Tavelo.Kit
import Tavelo.Transfer
Rectangle {
    color: Theme.pageBackground
    TransferDashboard { objectName: "page"; anchors.fill: parent }
}
)";

// The device name contains markup characters on purpose, so a place that read it as rich text
// would lose the "<b>". Start times count back from now, which keeps the age of a record the same
// on every run.
lan::TransferRecord rec(
    const QString& id, TransferDirection direction, TransferState state, QStringList paths, int minutesAgo)
{
    lan::TransferRecord r{.id = id,
        .deviceId = QStringLiteral("dev"),
        .deviceName = QStringLiteral("Laptop <b>"),
        .direction = direction,
        .state = state,
        .startedAt = QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo)};
    // Each path counts as 1,200,000 bytes, so three files total 3,600,000 bytes, and over the four
    // seconds below that gives an average speed of 900,000.
    for (const QString& p : paths) {
        r.files << lan::FileEntry{.relativePath = p, .size = 1'200'000};
        r.totalBytes += 1'200'000;
    }
    r.endedAt = r.startedAt.addSecs(4);
    r.averageSpeed = r.totalBytes / 4;
    return r;
}

class DashboardScreens : public ::testing::Test {
protected:
    AppProviders app;
    ScreenView screen;
    QTemporaryDir downloads;
    // Shared with the installed file manager, so the test can read the calls made through the
    // page.
    std::shared_ptr<RecordingFileManager> files = std::make_shared<RecordingFileManager>();

    void SetUp() override
    {
        // Received files are looked up under the download folder, so it points at a temporary one
        // that is removed with the fixture.
        lan::TransferConfig config;
        config.downloadDir = downloads.path();
        test::runTask(app.service.initialize(config));
        shared::installFileManager(files);
        drainEvents();
    }
    void TearDown() override
    {
        // The file manager and the theme are set for the whole process, so both are put back
        // before the next test runs.
        shared::installFileManager({});
        AppProviders::setDark(false);
    }
    // Replaces the whole history and then announces the change, since the page reloads on the
    // signal and not on the assignment. The events must run before the cards can be looked up.
    void setHistory(QList<lan::TransferRecord> records)
    {
        app.service.history = std::move(records);
        Q_EMIT app.service.historyChanged();
        drainEvents();
    }
    // Matches the title of the record behind the card, not the drawn text, so a name that is
    // displayed differently is still found by its raw form. A single file is titled by its name
    // without folders, several by their count, such as "3 files". Returns null when nothing
    // matches.
    QQuickItem* card(const QString& title) const
    {
        for (QQuickItem* c : screen.findItems(QStringLiteral("recordCard")))
            if (c->property("record").value<QObject*>()->property("title").toString() == title)
                return c;
        return nullptr;
    }
    // False both for an action that was not created and for one that is hidden, so callers need
    // not know which way the card leaves it out. The card must not be null.
    static bool shows(QQuickItem* card, const char* action)
    {
        auto* item = card->findChild<QQuickItem*>(QString::fromLatin1(action));
        return item && item->isVisible();
    }
    // Emits the button's signal directly, without a mouse event, so position and visibility play
    // no part; tests check those separately with shows.
    static void click(QQuickItem* button) { QMetaObject::invokeMethod(button, "clicked"); }
};

TEST_F(DashboardScreens, emptyPage)
{
    for (bool dark : {false, true}) {
        // The theme is set before the page is loaded, so each picture is of a page built in that
        // theme.
        AppProviders::setDark(dark);
        ASSERT_TRUE(screen.load(kPage, {900, 640})) << screen.errors().toStdString();
        drainEvents();
        EXPECT_FALSE(screen.find("activeStatus")->isVisible());
        EXPECT_FALSE(screen.find("clearHistory")->isEnabled());
        EXPECT_FALSE(screen.find("historyStats")->isVisible());
        EXPECT_EQ(screen.find("emptyTitle")->property("text").toString(), "No transfer history yet");
        ScreenView::save(screen.grab(), QStringLiteral("transfers-empty-%1").arg(dark ? "dark" : "light"));
    }
}

TEST_F(DashboardScreens, runningTransferAboveAHistoryOfEveryState)
{
    const QString dl = downloads.path();
    // QFile does not create missing folders, so the subfolder must exist before report.pdf can be
    // opened for writing.
    QDir(dl).mkpath("dir");
    // Only these received files exist. moved.mp4 and c.jpg are left out, which makes one record
    // wholly missing and another partly.
    for (const QString& name : {QStringLiteral("dir/report.pdf"), QStringLiteral("a.jpg"), QStringLiteral("b.jpg")}) {
        QFile f(dl + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QFile source(dl + "/notes.txt");
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.close();

    // Has no saved path, so its place must come from the download folder and the relative path:
    // dir/report.pdf below it.
    auto report = rec("r1", TransferDirection::receive, TransferState::completed, {"dir/report.pdf"}, 2);
    auto moved = rec("r2", TransferDirection::receive, TransferState::completed, {"moved.mp4"}, 30);
    moved.savedPath = dl + "/moved.mp4";
    auto three = rec("r3", TransferDirection::receive, TransferState::completed, {"a.jpg", "b.jpg", "c.jpg"}, 90);
    auto cancelled = rec("r4", TransferDirection::send, TransferState::cancelled, {"notes.txt"}, 200);
    cancelled.sourcePaths = QStringList{dl + "/notes.txt"};
    // gone.zip is never created, so this failed send has a source that no longer exists, unlike
    // notes.txt above.
    auto failed = rec("r5", TransferDirection::send, TransferState::failed, {"gone.zip"}, 3000);
    failed.sourcePaths = QStringList{dl + "/gone.zip"};
    auto sent = rec("r6", TransferDirection::send, TransferState::completed, {"x.txt", "y.txt"}, 5000);
    setHistory({report, moved, three, cancelled, failed, sent});

    // The numbers fit together: at 0.42 about 29,000,000 of the 50,000,000 bytes are left, which
    // at 2,500,000 a second takes 11.6 seconds, close to the 12 given.
    app.service.activeTransfers = {lan::TransferStatus{.transferId = "t1",
        .senderName = "Phone",
        .direction = TransferDirection::receive,
        .files = {lan::FileEntry{.relativePath = "holiday/video.mov", .size = 50'000'000}},
        .totalSize = 50'000'000,
        .state = TransferState::inProgress,
        .progress = 0.42,
        .speed = 2'500'000,
        .eta = std::chrono::seconds(12)}};
    Q_EMIT app.service.activeTransfersChanged();
    drainEvents();

    for (bool dark : {false, true}) {
        AppProviders::setDark(dark);
        ASSERT_TRUE(screen.load(kPage, {900, 900})) << screen.errors().toStdString();
        drainEvents();
        EXPECT_TRUE(screen.find("activeStatus")->isVisible());
        EXPECT_EQ(screen.find("activeStatus")->property("label").toString(), "1 active");
        const auto percents = screen.findItems(QStringLiteral("percentText")); // inside the list's rows
        ASSERT_EQ(percents.size(), 1);
        EXPECT_EQ(percents.first()->property("text").toString(), "42%");
        EXPECT_TRUE(screen.find("clearHistory")->isEnabled());
        EXPECT_TRUE(screen.find("historyStats")->isVisible());
        ScreenView::save(screen.grab(), QStringLiteral("transfers-history-%1").arg(dark ? "dark" : "light"));
    }

    // The cards are taken from the page loaded last, the dark one.
    QQuickItem* reportCard = card("report.pdf");
    ASSERT_TRUE(reportCard);
    EXPECT_TRUE(shows(reportCard, "openAction"));
    EXPECT_TRUE(shows(reportCard, "revealAction"));
    EXPECT_FALSE(shows(reportCard, "sendAgainAction"));
    click(reportCard->findChild<QQuickItem*>("openAction"));
    click(reportCard->findChild<QQuickItem*>("revealAction"));
    drainEvents();
    EXPECT_EQ(files->calls, (QStringList{"open " + dl + "/dir/report.pdf", "reveal " + dl + "/dir/report.pdf"}))
        << "a file received into a subfolder is opened there";

    QQuickItem* movedCard = card("moved.mp4");
    ASSERT_TRUE(movedCard);
    EXPECT_FALSE(shows(movedCard, "openAction"));
    EXPECT_FALSE(shows(movedCard, "revealAction"));
    EXPECT_TRUE(shows(movedCard, "missingMark"));

    // One of the three files is missing, yet the record can still be revealed. Opening is not
    // offered for several files.
    QQuickItem* threeCard = card("3 files");
    ASSERT_TRUE(threeCard);
    EXPECT_FALSE(shows(threeCard, "openAction"));
    EXPECT_TRUE(shows(threeCard, "revealAction"));

    // Both a cancelled and a failed send offer the action, even when the source file is gone, as
    // with gone.zip.
    EXPECT_TRUE(shows(card("notes.txt"), "sendAgainAction"));
    EXPECT_TRUE(shows(card("gone.zip"), "sendAgainAction"));
    EXPECT_FALSE(shows(card("2 files"), "sendAgainAction")) << "a completed send is not sent again";
}

TEST_F(DashboardScreens, detailsOfAMovedFile)
{
    auto moved = rec("r2", TransferDirection::receive, TransferState::completed, {"moved.mp4"}, 30);
    // Nothing is created at this path, which is what makes the file count as moved.
    moved.savedPath = downloads.path() + "/moved.mp4";
    setHistory({moved});
    for (bool dark : {false, true}) {
        AppProviders::setDark(dark);
        ASSERT_TRUE(screen.load(kPage, {900, 700})) << screen.errors().toStdString();
        drainEvents();
        QQuickItem* c = card("moved.mp4");
        ASSERT_TRUE(c);
        click(c->findChild<QQuickItem*>("detailsAction"));
        drainEvents();
        auto* dialog = screen.find<QObject>("transferDetailsDialog");
        ASSERT_TRUE(dialog);
        // A Qt Quick Controls popup is visible from the start of its enter transition but counts
        // as opened only when that has ended, so either one is accepted.
        EXPECT_TRUE(dialog->property("opened").toBool() || dialog->property("visible").toBool());
        EXPECT_EQ(screen.find("locationLabel")->property("text").toString(), "Saved in");
        EXPECT_TRUE(screen.find("missingAlert")->isVisible());
        EXPECT_FALSE(screen.find("detailsOpen")->isVisible());
        EXPECT_FALSE(screen.find("detailsReveal")->isVisible());
        ScreenView::save(screen.grab(), QStringLiteral("transfers-details-moved-%1").arg(dark ? "dark" : "light"));
        QMetaObject::invokeMethod(dialog, "close");
        drainEvents();
    }
}

TEST_F(DashboardScreens, sendAgainPostsItsNoticeOnceTheOfferIsOut)
{
    QFile source(downloads.path() + "/notes.txt");
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.close();
    auto cancelled = rec("r4", TransferDirection::send, TransferState::cancelled, {"notes.txt"}, 5);
    cancelled.sourcePaths = QStringList{source.fileName()};
    setHistory({cancelled});
    ASSERT_TRUE(screen.load(kPage, {900, 600})) << screen.errors().toStdString();
    drainEvents();

    // The hub is shared by the whole process and may hold notices of earlier tests, so the test
    // compares counts before and after instead of expecting an empty list.
    const auto titles = [] {
        QStringList out;
        for (const auto& n : kit::NotificationHub::instance()->history())
            out << n->title();
        return out;
    };
    const qsizetype before = titles().size();
    // Holding sendFiles keeps the offer from going out, which gives the test a moment between the
    // click and the notice.
    app.service.held = {"sendFiles"};
    click(card("notes.txt")->findChild<QQuickItem*>("sendAgainAction"));
    drainEvents();
    EXPECT_EQ(titles().size(), before) << "no notice before the offer is out";
    app.service.pendingCall("sendFiles")->resolve();
    drainEvents();
    // Exactly one notice is added, and the newest comes first. The device name keeps its "<b>" as
    // plain characters.
    ASSERT_EQ(titles().size(), before + 1);
    EXPECT_EQ(titles().first(), "Sending again to Laptop <b>");
}

TEST_F(DashboardScreens, namesFromPeersReadInTheirOwnOrder)
{
    // A right-to-left override would show "emoji txt.exe.pdf": the name's own order is what the user must see.
    const QString disguised = QStringLiteral("emoji \u202Efdp.exe.txt");
    // Each direction control is written out as its code point, so it can be seen and no longer
    // reorders the letters after it.
    const QString shown = QStringLiteral("emoji [U+202E]fdp.exe.txt");
    // The file is created under its raw name, control character included, so the record counts as
    // present and its path is shown.
    QFile received(downloads.path() + "/" + disguised);
    ASSERT_TRUE(received.open(QIODevice::WriteOnly));
    received.close();
    auto record = rec("r7", TransferDirection::receive, TransferState::completed, {disguised}, 3);
    // A device name comes from the peer as well. U+2067 starts a right-to-left isolate and U+2069
    // ends it, so both must be written out.
    record.deviceName = QStringLiteral("Ada\u2067s phone\u2069");
    record.savedPath = received.fileName();
    setHistory({record});
    ASSERT_TRUE(screen.load(kPage, {900, 700})) << screen.errors().toStdString();
    drainEvents();

    // The card is found by the raw name while its title shows the written-out one: the record
    // keeps the name as received, and only the display changes it.
    QQuickItem* c = card(disguised);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->findChild<QQuickItem*>("recordTitle")->property("text").toString(), shown);
    EXPECT_TRUE(c->findChild<QQuickItem*>("pathLine")->property("text").toString().endsWith("/" + shown));
    // A card may hold more than one item of this name, so the texts are joined and it is enough
    // that one of them matches.
    QStringList peerLines;
    for (QQuickItem* t : c->findChildren<QQuickItem*>("peerLine"))
        peerLines << t->property("text").toString();
    EXPECT_TRUE(peerLines.join('|').contains("Ada[U+2067]s phone[U+2069] · ")) << peerLines.join('|').toStdString();
    ScreenView::save(screen.grab(), QStringLiteral("transfers-bidi-name"));

    click(c->findChild<QQuickItem*>("detailsAction"));
    drainEvents();
    screen.grab(); // lays the details' file list out
    // Collects the text of every visible item in the window, the page behind the dialog included,
    // so a raw control left in either would be found.
    QStringList texts;
    for (QQuickItem* item : screen.root()->findChildren<QQuickItem*>())
        if (item->isVisible() && item->property("text").isValid())
            texts << item->property("text").toString();
    const QString all = texts.join('|');
    EXPECT_FALSE(all.contains(QChar(0x202E))) << "a control obeyed in the details";
    // This local list hides the fixture's file manager of the same name for the rest of the test.
    QStringList files;
    for (QQuickItem* t : screen.findItems("transferFileName"))
        files << t->property("text").toString();
    EXPECT_EQ(files, QStringList{shown}) << "the details' file list";
    EXPECT_TRUE(all.contains("/" + shown)) << all.toStdString(); // the saved path
    EXPECT_TRUE(all.contains("Ada[U+2067]s phone[U+2069]")) << all.toStdString();
    ScreenView::save(screen.grab(), QStringLiteral("transfers-bidi-details"));

    // Notices carry the names as shown too.
    kit::AppNotification::info(QStringLiteral("Sent to ") + record.deviceName, disguised);
    // The notice was posted with the raw names, so they are written out on the way into the hub
    // and callers need not do it first.
    const auto notice = kit::NotificationHub::instance()->history().first();
    EXPECT_EQ(notice->title(), "Sent to Ada[U+2067]s phone[U+2069]");
    EXPECT_EQ(notice->description(), shown);
}

} // namespace
} // namespace tavelo::transfer
