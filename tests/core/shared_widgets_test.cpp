/*
 * Checks small presentation rules shared by several screens: status lines, toolbar and avatar
 * geometry, labels, ring node styles, the dashed circle, tap splitting and the identity banner.
 * Most tests are tables that call a pure function and compare its value. The exceptions are the
 * circle, which is painted into an image and sampled, the tap buffer, which runs on a clock set by
 * the test, and the banner model, which takes its notice from a source and starts asynchronous
 * repairs through it. Label tests load the real texts by language code.
 */
#include "app_localizations.h"
#include "features/device_ring/dashed_circle_painter.h"
#include "features/device_ring/ring_node_style.h"
#include "run_task.h"
#include "shell/device_avatar.h"
#include "shell/device_labels.h"
#include "shell/identity_reset_banner.h"
#include "shell/page_toolbar.h"
#include "shell/status_dot.h"
#include "shell/tap_buffer.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QSignalSpy>

#include <cmath>
#include <numbers>

using namespace tavelo;
using namespace tavelo::shell;
using namespace std::chrono_literals;
using lan::DeviceOS;
using lan::DeviceStatus;
using lan::IdentityNotice;
using lan::TransferState;

namespace {

TEST(TransferStatusLine, OneLinePerState)
{
    const QColor green(0x10, 0xB9, 0x81);
    const QColor red(0xEF, 0x44, 0x44);
    // The flag in a status line is true only for work under way: a pending transfer being
    // prepared, or one in progress. Just completed and failed carry a colour; the other lines
    // leave it empty so that the caller can choose.
    const struct {
        TransferState state;
        bool preparing;
        StatusLine line;
    } cases[] = {
        {TransferState::pending, true, {true, "Preparing", std::nullopt}},
        {TransferState::pending, false, {false, "Waiting", std::nullopt}},
        {TransferState::inProgress, false, {true, "In Progress", std::nullopt}},
        {TransferState::inProgress, true, {true, "In Progress", std::nullopt}}, // preparing counts only while pending
        {TransferState::paused, true, {false, "Paused", std::nullopt}},
        {TransferState::completed, false, {false, "Completed", green}},
        {TransferState::failed, true, {false, "Failed", red}},
        {TransferState::cancelled, false, {false, "Cancelled", std::nullopt}},
    };
    for (const auto& c : cases) {
        const StatusLine got = transferStatusLine(c.state, c.preparing);
        EXPECT_EQ(got, c.line) << lan::enumLabel(c.state).toStdString() << " preparing " << c.preparing << ": "
                               << got.label.toStdString();
    }
}

TEST(PageToolbar, ActionRowWidthAndScale)
{
    // The figures show a fixed part kept back from the width: 180 with the flag set (300 - 180 =
    // 120) and 136 without it (300 - 136 = 164). On narrower pages the result stops at 0 and never
    // turns negative.
    EXPECT_DOUBLE_EQ(PageToolbarMetrics::actionsMaxWidth(300, true), 120);
    EXPECT_DOUBLE_EQ(PageToolbarMetrics::actionsMaxWidth(300, false), 164);
    EXPECT_DOUBLE_EQ(PageToolbarMetrics::actionsMaxWidth(180, true), 0);
    EXPECT_DOUBLE_EQ(PageToolbarMetrics::actionsMaxWidth(100, false), 0);
    // Three 32-pixel actions 8 apart (112) fit in 120; twice as many are halved and more, never wrapped.
    EXPECT_DOUBLE_EQ(PageToolbarMetrics::actionsScale(112, 120), 1);
    // The scale is the room divided by the row's width, 120 / 240 = 0.5, and it never exceeds 1,
    // so a row that fits is not enlarged.
    EXPECT_DOUBLE_EQ(PageToolbarMetrics::actionsScale(240, 120), 0.5);
    EXPECT_DOUBLE_EQ(PageToolbarMetrics::actionsScale(112, 0), 0);
    // An empty row gives 1 even when there is no room, which keeps the 0 / 0 division out of the
    // layout.
    EXPECT_DOUBLE_EQ(PageToolbarMetrics::actionsScale(0, 0), 1);
    // The limit of 24 is inclusive: just below it the subtitle is left out, at 24 it is shown.
    EXPECT_FALSE(PageToolbarMetrics::subtitleShown(23.9));
    EXPECT_TRUE(PageToolbarMetrics::subtitleShown(24));
}

TEST(DeviceAvatar, GeometryBySize)
{
    // For size 32 the box is 32 + 4 = 36 and the badge takes its floor of 14. The glyphs inside
    // follow the badge and not the avatar: 14 / 2 = 7 and 0.55 × 14 = 7.7. The lower badge starts
    // at 36 - 14 = 22, so its far edge meets the box.
    const AvatarGeometry small = AvatarGeometry::of(32);
    EXPECT_DOUBLE_EQ(small.box, 36);
    EXPECT_DOUBLE_EQ(small.badge, 14); // 0.38 × 32 = 12.16 is below the floor
    EXPECT_DOUBLE_EQ(small.glyph, 0.46 * 32);
    EXPECT_DOUBLE_EQ(small.osGlyph, 7);
    EXPECT_DOUBLE_EQ(small.cableGlyph, 7.7);
    EXPECT_EQ(small.osBadge, QPointF(22, 22)); // bottom right
    EXPECT_EQ(small.cableBadge, QPointF(0, 0)); // top left

    const AvatarGeometry large = AvatarGeometry::of(56);
    EXPECT_DOUBLE_EQ(large.badge, 0.38 * 56); // 21.28
    EXPECT_NEAR(large.badge, 21.28, 1e-12);
    // Above the floor the badge grows with the avatar, and the position follows it: 60 - 21.28 =
    // 38.72, again flush with the edge of the box.
    EXPECT_DOUBLE_EQ(large.osBadge.x(), 60 - 0.38 * 56);
}

TEST(OsGlyph, BrandColoursByBrightnessElseTheCallersColour)
{
    // The dark and light columns hold the brand colour for each brightness. A null pointer marks a
    // system without one, whose glyph is then drawn in the caller's colour.
    const struct {
        DeviceOS os;
        const char* asset;
        const char* label;
        const char* dark;
        const char* light;
    } cases[] = {
        {DeviceOS::windows, "windows_white", "Windows", "#4cc2ff", "#0067c0"},
        {DeviceOS::macos, "macos_white", "macOS", nullptr, nullptr},
        {DeviceOS::linux_, "linux_white", "Linux", "#f2c94c", "#8a5a00"},
        {DeviceOS::ios, "ios_white", "iOS", nullptr, nullptr},
        {DeviceOS::ipados, "ipados_white", "iPadOS", nullptr, nullptr},
        {DeviceOS::android, "android_white", "Android", "#3ddc84", "#137333"},
        {DeviceOS::huawei, "huawei-os_white", "HarmonyOS", "#ff6b78", "#c2001a"},
        {DeviceOS::unknown, "", "", nullptr, nullptr},
    };
    const auto en = l10n::lookupAppLocalizations(QStringLiteral("en"));
    const auto de = l10n::lookupAppLocalizations(QStringLiteral("de"));
    for (const auto& c : cases) {
        const OsMark dark = OsMark::of(c.os, true);
        const OsMark light = OsMark::of(c.os, false);
        EXPECT_EQ(dark.asset, c.asset);
        EXPECT_EQ(dark.label, c.label);
        EXPECT_EQ(dark.brandColor.has_value(), c.dark != nullptr) << c.asset;
        // The colours are dereferenced only for rows that have one; an empty optional must not be
        // read.
        if (c.dark) {
            EXPECT_EQ(dark.brandColor->name(), c.dark);
            EXPECT_EQ(light.brandColor->name(), c.light);
            EXPECT_EQ(dark.brandColor->alpha(), 255);
        }
        // The system's name is the same in every language; unknown is the texts' own word.
        const QString expected = c.os == DeviceOS::unknown ? de->commonUnknown() : QString::fromLatin1(c.label);
        EXPECT_EQ(DeviceOsLabel::labelOf(c.os, *de), expected);
    }
    EXPECT_EQ(DeviceOsLabel::labelOf(DeviceOS::unknown, *en), "Unknown");
}

TEST(DeviceLabels, TypesAndStatusesFromTheTexts)
{
    const auto en = l10n::lookupAppLocalizations(QStringLiteral("en"));
    EXPECT_EQ(DeviceTypeLabel::labelOf(lan::DeviceType::laptop, *en), "Laptop");
    EXPECT_EQ(DeviceTypeLabel::labelOf(lan::DeviceType::unknown, *en), "Unknown");
    const std::pair<DeviceStatus, const char*> statuses[] = {{DeviceStatus::discovered, "Discovered"},
        {DeviceStatus::paired, "Paired"}, {DeviceStatus::transferring, "Transferring"},
        {DeviceStatus::sharing, "Sharing"}, {DeviceStatus::offline, "Offline"}};
    for (const auto& [status, text] : statuses)
        EXPECT_EQ(DeviceStatusLabel::labelOf(status, *en), text);
}

TEST(RingNodeStyle, RowsByStatus)
{
    using ring::RingNodeStyle;
    using ring::RingOutline;
    using ring::RingSpoke;
    const auto& discovered = RingNodeStyle::of(DeviceStatus::discovered);
    EXPECT_FALSE(discovered.filled);
    EXPECT_EQ(discovered.outline, RingOutline::dashed);
    EXPECT_EQ(discovered.spoke, RingSpoke::dashed);
    EXPECT_FALSE(discovered.emphasised);

    const auto& paired = RingNodeStyle::of(DeviceStatus::paired);
    EXPECT_TRUE(paired.filled && paired.emphasised && !paired.dimmed);
    const auto& transferring = RingNodeStyle::of(DeviceStatus::transferring);
    EXPECT_TRUE(transferring.progressRing);
    EXPECT_EQ(transferring.spoke, RingSpoke::live);
    EXPECT_TRUE(RingNodeStyle::of(DeviceStatus::sharing).sharingBadge);
    const auto& offline = RingNodeStyle::of(DeviceStatus::offline);
    EXPECT_TRUE(offline.filled && offline.dimmed && !offline.emphasised);
    EXPECT_EQ(offline.outline, RingOutline::none);

    // Paired and sharing differ only in the badge; equal rows hash alike.
    EXPECT_NE(paired, RingNodeStyle::of(DeviceStatus::sharing));
    // The copy is a separate object, so equality must compare the fields and not the address.
    // Equal values must also have equal hashes, or a QHash would not find them again.
    RingNodeStyle copy = paired;
    EXPECT_EQ(copy, paired);
    EXPECT_EQ(qHash(copy), qHash(paired));
}

TEST(DashedCirclePainter, TwentyDashesOnTheInsetCircle)
{
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels. Without this fill the gaps and corners checked below
    // could hold leftover values.
    image.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has ended before the pixels are read.
        QPainter painter(&image);
        ring::DashedCirclePainter(Qt::black, 2.0).paint(painter, image.size());
    }
    // Walk the circle of radius d/2 − w/2 = 49: the middle of each 9° dash is drawn, the middle of each gap not.
    const double r = 49;
    int dashes = 0;
    int gaps = 0;
    for (int j = 0; j < 20; ++j) {
        // One dash and one gap make 18°, and 20 of them close the circle. For j = 1 the dash
        // covers 18° to 27° with its middle at 22.5°, and the gap has its middle at 31.5°.
        const double dash = (j * 18 + 4.5) * std::numbers::pi / 180;
        const double gap = (j * 18 + 13.5) * std::numbers::pi / 180;
        const auto alphaAt
            = [&](double a) { return qAlpha(image.pixel(int(50 + r * std::cos(a)), int(50 + r * std::sin(a)))); };
        // The limits leave room for antialiasing: a dash need not be fully opaque where the circle
        // crosses a pixel at an angle, and a gap may catch a faint edge.
        dashes += alphaAt(dash) > 100 ? 1 : 0;
        gaps += alphaAt(gap) < 30 ? 1 : 0;
    }
    EXPECT_EQ(dashes, 20);
    EXPECT_EQ(gaps, 20);
    // The stroke stays inside the area: nothing in the corners, nothing outside the circle's box.
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    // The centre stays transparent, so the circle is stroked and not filled.
    EXPECT_EQ(qAlpha(image.pixel(50, 50)), 0);

    // Two painters with the same settings need no repaint, although they are different objects; a
    // changed colour does.
    EXPECT_FALSE(ring::DashedCirclePainter(Qt::black).shouldRepaint(ring::DashedCirclePainter(Qt::black)));
    EXPECT_TRUE(ring::DashedCirclePainter(Qt::gray).shouldRepaint(ring::DashedCirclePainter(Qt::black)));
}

TEST(TapBuffer, SplitsTapsOnAMonotonicClock)
{
    std::chrono::microseconds now{0};
    const auto run = [&](std::initializer_list<std::chrono::microseconds> taps) {
        // A new buffer for each run, so the last tap of one sequence cannot pair with the first of
        // the next. It reads the time through the callback, which returns whatever now holds at
        // that moment.
        TapBuffer buffer([&] { return now; });
        QString got;
        for (const auto t : taps) {
            // The time must be set before the tap is handled, since the buffer asks the clock
            // during the call.
            now = t;
            buffer.handle([&] { got += u'T'; }, [&] { got += u'D'; });
        }
        return got;
    };
    // The second tap comes 299 ms after the first and makes a double tap. The third follows only
    // 151 ms later but is single again, because a double tap uses up both of its taps.
    EXPECT_EQ(run({0ms, 299ms, 450ms}), "TDT");
    // Exactly 300 ms is already too late: the gap must be shorter than that.
    EXPECT_EQ(run({0ms, 300ms}), "TT");
    EXPECT_EQ(run({0ms, 299'999us}), "TD"); // measured in microseconds
    EXPECT_EQ(run({0ms, 100ms, 200ms}), "TDT"); // a third quick tap is a new first tap
    // Starting at 1000 ms shows that only the distance between taps counts. Four quick taps make
    // two pairs.
    EXPECT_EQ(run({1000ms, 1100ms, 1200ms, 1300ms}), "TDTD");

    // The default clock is the steady clock: it never goes back, whatever the wall clock does.
    const auto a = TapBuffer::steadyNow();
    // Less or equal, because two readings in a row may fall on the same tick.
    EXPECT_LE(a, TapBuffer::steadyNow());
}

TEST(IdentityBanner, TableOfNoticesAndRepairResults)
{
    const auto en = l10n::lookupAppLocalizations(QStringLiteral("en"));
    const auto& t = *en;
    // A row pairs a notice and the result of the last repair, if there was one, with the banner
    // expected. The content lists whether the banner is shown, its title, its message and whether
    // it offers the repair button.
    const struct {
        std::optional<IdentityNotice> notice;
        std::optional<bool> result;
        IdentityBannerContent content;
    } cases[] = {
        {std::nullopt, std::nullopt, {}},
        {std::nullopt, true, {}},
        {IdentityNotice::repairNeeded, std::nullopt, {true, t.identityRepairTitle(), t.identityRepairMessage(), false}},
        {IdentityNotice::repairNeeded, false, {true, t.identityRepairTitle(), t.identityRepairMessage(), false}},
        {IdentityNotice::keyStoreUnreadable, true,
            {true, t.identityUnreadableTitle(), t.identityUnreadableMessage(), false}},
        {IdentityNotice::keyStoreCorrupt, std::nullopt,
            {true, t.identityCorruptTitle(), t.identityCorruptMessage(), true}},
        {IdentityNotice::keyStoreCorrupt, false,
            {true, t.identityCorruptTitle(), t.identityCorruptRepairFailed(), true}},
        {IdentityNotice::keyStoreCorrupt, true,
            {true, t.identityCorruptRepairedTitle(), t.identityCorruptRepairedMessage(), false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(identityBannerContent(c.notice, c.result, t), c.content) << c.content.title.toStdString();
}

// A repair that finishes with the given value. The parameter is taken by value, so it is copied
// into the coroutine frame and stays valid even if the body runs after the caller's argument is
// gone.
QCoro::Task<bool> answer(bool value)
{
    co_return value;
}

TEST(IdentityBanner, FailedRepairOfferedAgainRepairedKeptForThePage)
{
    // The first repair fails and the second succeeds. calls is both the index of the next answer
    // and the number of repairs started, so a third start would read past the list.
    QList<bool> answers{false, true};
    int calls = 0;
    // The banner receives a pointer to this source, so the source is declared first and is
    // destroyed after it.
    IdentityNoticeSource source(IdentityNotice::keyStoreCorrupt, [&] { return answer(answers.at(calls++)); });
    IdentityResetBannerModel banner;
    banner.setSource(&source);
    ASSERT_TRUE(banner.repairButton());

    // Connected before repair() is called, since the repair may finish within that call and its
    // signal would otherwise be missed.
    QSignalSpy finished(&source, &IdentityNoticeSource::repairFinished);
    banner.repair();
    // The count is looked at first because wait() waits for a new signal; if the repair had
    // already finished, it would run into the timeout.
    ASSERT_TRUE(finished.count() == 1 || finished.wait(1000));
    EXPECT_EQ(banner.repairResult(), false);
    // After a failure the button remains, so the user can try again; the call below relies on
    // that.
    EXPECT_TRUE(banner.repairButton());
    const auto en = l10n::lookupAppLocalizations(QStringLiteral("en"));
    EXPECT_EQ(banner.message(), en->identityCorruptRepairFailed());

    banner.repair();
    ASSERT_TRUE(finished.count() == 2 || finished.wait(1000));
    EXPECT_EQ(banner.repairResult(), true);
    EXPECT_FALSE(banner.repairButton());
    EXPECT_EQ(banner.title(), en->identityCorruptRepairedTitle());
    // With the button gone, repair() must return before it asks the source; the count of 2 below
    // shows that no third repair began.
    banner.repair(); // no button, no repair
    EXPECT_EQ(calls, 2);
}

TEST(IdentityBanner, NoSourceOrNoNoticeShowsNothingAndNeverRepairs)
{
    int calls = 0;
    // A source without a notice that could still repair and would count it, so a missing check in
    // the banner would show up in calls.
    IdentityNoticeSource none(std::nullopt, [&] {
        ++calls;
        return answer(true);
    });
    IdentityResetBannerModel banner;
    // The banner must also be usable before any source is set, and then shows nothing.
    EXPECT_FALSE(banner.shown());
    banner.setSource(&none);
    EXPECT_FALSE(banner.shown());
    banner.repair();
    EXPECT_EQ(calls, 0);
}

} // namespace
