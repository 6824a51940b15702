// The incoming-transfer dialog and the transfer chip drawn offscreen in light and dark (PNGs in the test-artifact
// folder), with pixel checks of the chip's bar and background.
#include "app_providers.h"
#include "screen_view.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QTest>

namespace tavelo::transfer {
namespace {

using test::AppProviders;
using test::drainEvents;
using test::ScreenView;

// Holds the providers and the window for one test. The screen is declared last, so it is destroyed
// while the providers its scene uses still exist.
class TransferScreens : public ::testing::Test {
protected:
    AppProviders app;
    ScreenView screen;

    void SetUp() override { drainEvents(); }
    // The theme is switched through a static call and would outlast the fixture, so each test
    // hands it back in light mode.
    void TearDown() override { AppProviders::setDark(false); }

    // Replaces the whole table and announces it. Draining afterwards lets the scene catch up
    // before anything is measured or grabbed.
    void setActive(QList<lan::TransferStatus> active)
    {
        app.service.activeTransfers = std::move(active);
        Q_EMIT app.service.activeTransfersChanged();
        drainEvents();
    }
};

// The id is the same in each call, so setting one status after another looks like a single
// transfer that changes phase.
lan::TransferStatus status(lan::TransferState state, double progress, qint64 speed, bool preparing = false)
{
    return lan::TransferStatus{.transferId = QStringLiteral("t1"),
        .senderName = QStringLiteral("Laptop"),
        .direction = lan::TransferDirection::send,
        .totalSize = 10'000'000,
        .state = state,
        .progress = progress,
        .speed = speed,
        .preparing = preparing};
}

// The chip lies on chromeTone because its own background is see-through; the expected colours in
// the test are blended over the same tone.
constexpr const char* kChipScene = R"(
import QtQuick
import Tavelo.App
import Tavelo.Transfer
Rectangle {
    color: Providers.tones.chromeTone
    TransferCountChip { objectName: "chip"; x: 20; y: 15 }
}
)";

TEST_F(TransferScreens, chipInEachPhaseWithItsBarAndBackground)
{
    ASSERT_TRUE(screen.load(kChipScene, {260, 60})) << screen.errors().toStdString();
    EXPECT_EQ(screen.find("chip")->implicitWidth(), 0) << "nothing while no transfer is active";

    // The speed label comes from 1'500'000 / 1'048'576 = 1.43, shown as 1.4 MB/s. The last two
    // rows are both pending, and the preparing flag alone tells them apart.
    const struct {
        const char* name;
        lan::TransferStatus status;
        QString label;
    } phases[] = {
        {"moving", status(lan::TransferState::inProgress, 0.42, 1'500'000), "Sending · 42% · 1.4 MB/s"},
        {"waiting", status(lan::TransferState::pending, 0, 0), "Waiting for Laptop"},
        {"preparing", status(lan::TransferState::pending, 0.3, 0, true), "Preparing · 30%"},
    };
    for (bool dark : {false, true}) {
        AppProviders::setDark(dark);
        for (const auto& p : phases) {
            setActive({p.status});
            // Looked up after the table is set, because the view is not there while no transfer is
            // active.
            auto* view = screen.find("transferChipView");
            ASSERT_NE(view, nullptr);
            // The width stays at 220 for all three labels, so the chip does not jump as its text
            // changes.
            EXPECT_EQ(view->width(), 220);
            EXPECT_EQ(screen.find("chipLabel")->property("text").toString(), p.label);
            ScreenView::save(screen.grab(), QStringLiteral("transfer-chip-%1-%2").arg(p.name, dark ? "dark" : "light"));
        }
    }

    // The accent fill ends at 42 % of the track; the rest of the track shows the border colour.
    AppProviders::setDark(false);
    setActive({phases[0].status});
    const QImage shot = screen.grab();
    auto* track = screen.find("chipBarTrack");
    ASSERT_NE(track, nullptr);
    const QColor accent = kit::ThemeController::instance()->primaryColor();
    const QColor chrome = app.tones.chromeTone();
    // Blended in drawing order: the wash over the chrome, then the border colour over that result.
    // Comparing with the raw theme colours would miss what shows through.
    const QColor wash = ScreenView::over(app.tones.selectedWash(), chrome);
    const QColor border = ScreenView::over(kit::ThemeController::instance()->borderColor(), wash);
    // The x of the fill's edge. On a track 200 wide it would be 84, and the samples below would be
    // taken at 82 and 86, two pixels to each side to stay off the blended edge.
    const double end = track->width() * 0.42;
    const double mid = track->height() / 2;
    EXPECT_TRUE(ScreenView::near(ScreenView::pixelOf(shot, *track, {end - 2, mid}), accent));
    EXPECT_TRUE(ScreenView::near(ScreenView::pixelOf(shot, *track, {end + 2, mid}), border));
    EXPECT_TRUE(ScreenView::near(ScreenView::pixelOf(shot, *track, {track->width() - 3, mid}), border));

    // The selected wash at rest, the hover overlay under the pointer.
    auto* view = screen.find("transferChipView");
    // One fixed point for both states, so the comparison sees only the background change. It is
    // away from the spot where the pointer is put.
    const QPointF inside = view->mapToScene({4, 6});
    EXPECT_TRUE(ScreenView::near(shot.pixelColor(inside.toPoint()), wash)) << "at rest";
    QTest::mouseMove(&screen.view(), view->mapToScene({110, 15}).toPoint());
    drainEvents();
    ASSERT_TRUE(view->property("hovered").toBool());
    const QColor hovered = screen.grab().pixelColor(inside.toPoint());
    // The overlay is blended over the chrome and not over the wash: under the pointer it replaces
    // the wash.
    EXPECT_TRUE(ScreenView::near(hovered, ScreenView::over(kit::ThemeController::instance()->hoverOverlay(), chrome)))
        << "hovered";
    // With a tolerance of 0 this only asks that the colour changed at all, so the check above
    // cannot pass on an unchanged background.
    EXPECT_FALSE(ScreenView::near(hovered, wash, 0));
    // The chip ends at x = 240, so this point is outside it. The pointer has to leave, because the
    // border colour checked later was computed over the wash, not the hover overlay.
    QTest::mouseMove(&screen.view(), {250, 55});
    drainEvents();

    // Waiting: the bar runs, or stands at 0 when animations are off.
    setActive({phases[1].status});
    // A waiting transfer has no fraction to show, so the running bar takes the place of the fill.
    EXPECT_TRUE(screen.find("chipBarRunner")->isVisible());
    EXPECT_FALSE(screen.find("chipBarFill")->isVisible());
    view->setProperty("animationsEnabled", false);
    drainEvents();
    EXPECT_FALSE(screen.find("chipBarRunner")->isVisible());
    const QImage still = screen.grab();
    // Two pixels from the left is where a fill would begin, so even a short one would be seen.
    EXPECT_TRUE(ScreenView::near(ScreenView::pixelOf(still, *track, {2, mid}), border)) << "nothing filled";

    setActive({});
    EXPECT_EQ(screen.find("chip")->implicitWidth(), 0) << "gone when the last transfer ends";
    EXPECT_TRUE(screen.findItems("transferChipView").isEmpty());
}

// The alias makes the dialog a property of the root, since a QML id cannot be looked up from C++.
constexpr const char* kDialogScene = R"(
import QtQuick
import Tavelo.App
import Tavelo.Transfer
Rectangle {
    property alias dialog: dialog
    color: Providers.tones.canvasTone
    IncomingTransferDialog { id: dialog }
}
)";

TEST_F(TransferScreens, incomingDialogShowsPeerTextPlainly)
{
    // A file name is the last segment of the offered path, so the markup carries no "/" (no closing tag).
    const QString hostile = QStringLiteral("<img src=\"debian-logo.png\"><b>bold.txt");
    // The sizes add up to the total: 2'400'000 + 1200 + 5 = 2'401'205 bytes, which is 2.29 MB and
    // shows as 2.3 MB.
    const lan::IncomingTransfer offer{.transferId = "t1",
        .senderName = QStringLiteral("<i>Laptop</i> of Ada"),
        .files = {lan::FileEntry{.relativePath = "Holiday/beach.jpg", .size = 2'400'000},
            lan::FileEntry{.relativePath = "notes.txt", .size = 1200},
            lan::FileEntry{.relativePath = hostile, .size = 5}},
        .totalSize = 2'401'205,
        .deviceType = lan::DeviceType::laptop};
    ASSERT_TRUE(screen.load(kDialogScene, {560, 480})) << screen.errors().toStdString();
    auto* dialog = screen.root()->property("dialog").value<QObject*>();
    ASSERT_NE(dialog, nullptr);
    // The offer is set before opening, so the dialog has its content from the start. It goes in as
    // a variant because QML cannot read the plain struct.
    dialog->setProperty("offer", offerToVariant(offer));
    QMetaObject::invokeMethod(dialog, "open");
    drainEvents();

    auto* name = screen.find("senderName");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->property("text").toString(), offer.senderName);
    EXPECT_EQ(screen.find("offerSummary")->property("text").toString(), "3 files · 2.3 MB");
    screen.grab(); // lays the list out with all its rows
    QStringList names;
    for (auto* t : screen.findItems("transferFileName")) {
        names << t->property("text").toString();
        // A QML Text guesses its format by default and would render such tags as styling.
        // PlainText keeps them as characters.
        EXPECT_EQ(t->property("textFormat").toInt(), Qt::PlainText);
    }
    EXPECT_TRUE(names.contains(hostile)) << "shown literally: " << names.join('|').toStdString();
    EXPECT_EQ(name->property("textFormat").toInt(), Qt::PlainText);
    EXPECT_EQ(screen.find("transferFileList")->width(), 420);

    for (bool dark : {false, true}) {
        AppProviders::setDark(dark);
        ScreenView::save(screen.grab(), QStringLiteral("incoming-dialog-%1").arg(dark ? "dark" : "light"));
    }
}

// U+202E makes the text after it run from right to left. Drawn as it is, "fdp.exe.txt" would read
// as "txt.exe.pdf", so the dialog has to show the control character instead of obeying it.
TEST_F(TransferScreens, incomingDialogShowsBidiControlsOfPeerNames)
{
    const lan::IncomingTransfer offer{.transferId = "t2",
        .senderName = QStringLiteral("\u202EAda"),
        .files = {lan::FileEntry{.relativePath = QStringLiteral("emoji \u202Efdp.exe.txt"), .size = 5},
            lan::FileEntry{.relativePath = QStringLiteral("plain.txt"), .size = 5}},
        .totalSize = 10,
        .deviceType = lan::DeviceType::laptop};
    ASSERT_TRUE(screen.load(kDialogScene, {560, 480})) << screen.errors().toStdString();
    auto* dialog = screen.root()->property("dialog").value<QObject*>();
    dialog->setProperty("offer", offerToVariant(offer));
    QMetaObject::invokeMethod(dialog, "open");
    drainEvents();

    // The control is replaced by a visible marker with its code point, and the rest of the name
    // stays as sent.
    EXPECT_EQ(screen.find("senderName")->property("text").toString(), "[U+202E]Ada");
    // Grabbed before the names are collected, since drawing is what lays out the list's rows.
    const QImage shot = screen.grab();
    QStringList names;
    for (auto* t : screen.findItems("transferFileName"))
        names << t->property("text").toString();
    // Compares the full list in order, which also shows that a name without controls is left
    // unchanged.
    EXPECT_EQ(names, QStringList({"emoji [U+202E]fdp.exe.txt", "plain.txt"}));
    ScreenView::save(shot, QStringLiteral("incoming-dialog-bidi-name"));
}

} // namespace
} // namespace tavelo::transfer
