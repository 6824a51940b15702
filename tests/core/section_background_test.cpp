// The section background's rules: the layers' poses, the re-pose throttle, the drift, the visible-motion flags and
// the artwork's raster (size, tint, failures, one raster at a time).
#include "shell/section_background.h"
#include "shell/visibility_window.h"
#include "shell/visible_motion.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPromise>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <vector>

namespace tavelo::shell {
namespace {

TEST(ParallaxPose, FollowsTheTableAndTheEndOfACycleIsNotItsStart)
{
    // One row of the pose table: the layer, the position t in the cycle from 0 up to 1, and the
    // pose expected there.
    struct Case {
        ParallaxLayer layer;
        double t;
        LayerPose pose;
    };
    // opacity, scale, angle (rad), dx, dy
    const std::vector<Case> cases{
        {ParallaxLayer::back, 0, {0.09, 1.14, 0, -31.82541, 1.980642}},
        {ParallaxLayer::front, 0, {0.18, 1.08, -0.015146, 0, 35}},
        {ParallaxLayer::back, 0.25, {0.09, 1.155675, 0.01135, -6.923061, -14.814387}},
        {ParallaxLayer::front, 0.25, {0.18, 1.101213, -0.017587, 45, 15.889667}},
        {ParallaxLayer::back, 0.999, {0.09, 1.164309, 0.023791, 17.300945, -18.072939}},
        {ParallaxLayer::front, 0.999, {0.18, 1.080094, 0.015116, -0.282741, -10.961893}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.layer == ParallaxLayer::back ? "back" : "front") << " at " << c.t);
        const LayerPose p = parallaxPose(c.layer, c.t);
        EXPECT_DOUBLE_EQ(p.opacity, c.pose.opacity);
        // The table is written to six decimals, so the computed values are compared within a
        // tolerance; opacity does not depend on t and is compared as an exact constant.
        EXPECT_NEAR(p.scale, c.pose.scale, 1e-6);
        EXPECT_NEAR(p.angle, c.pose.angle, 1e-6);
        EXPECT_NEAR(p.dx, c.pose.dx, 1e-5);
        EXPECT_NEAR(p.dy, c.pose.dy, 1e-5);
    }
    // The factors are not whole numbers: just before the wrap the front layer stands far from its first pose.
    EXPECT_GT(std::abs(parallaxPose(ParallaxLayer::front, 0.999).dy - parallaxPose(ParallaxLayer::front, 0).dy), 40);
}

TEST(ParallaxPose, TheMatrixScalesThenTurnsAboutTheCentreThenShifts)
{
    const QSizeF page(800, 600);
    const LayerPose pose{.opacity = 1, .scale = 2, .angle = M_PI / 2, .dx = 10, .dy = -5};
    // Traced for (410, 300): its offset from the centre (10, 0) is scaled to (20, 0), turned to
    // (0, 20) because y grows downwards, and shifted by (10, -5) to end at (410, 315). Shifting
    // before scaling or turning would change the shift itself.
    const QMatrix4x4 m = poseMatrix(pose, page);
    // The centre only shifts; a point 10 px right of it ends 20 px below it (scaled, then turned a quarter).
    const QPointF centre = m.map(QPointF(400, 300));
    EXPECT_NEAR(centre.x(), 410, 1e-3);
    EXPECT_NEAR(centre.y(), 295, 1e-3);
    const QPointF right = m.map(QPointF(410, 300));
    EXPECT_NEAR(right.x(), 410, 1e-3);
    EXPECT_NEAR(right.y(), 315, 1e-3);
    // Cover: a 960x600 image on a tall page fills the height and overflows both sides equally.
    EXPECT_EQ(coverRect(QSizeF(960, 600), QSizeF(600, 750)), QRectF(-300, 0, 1200, 750));
}

TEST(DriftThrottle, RebuildsOnTheFirstTickThenEvery270thAndOnTheWrap)
{
    DriftThrottle throttle;
    // A 270th of the cycle is about 0.0037. So 0.003 is too early and 0.0038 passes; 0.0070 is
    // only 0.0032 further and is held back. The fall from 0.9999 to 0.0001 is the wrap and passes
    // although the value went down.
    const std::vector<std::pair<double, bool>> ticks{
        {0, true}, {0.003, false}, {0.0038, true}, {0.0070, false}, {0.9999, true}, {0.0001, true}};
    for (const auto& [value, rebuilds] : ticks)
        EXPECT_EQ(throttle.pass(value), rebuilds) << "at " << value;
}

// A clock that moves only when the test changes ms. It starts at 1000 and not at 0, so a drift
// that took the raw reading as elapsed time would give wrong values.
class ManualClock final : public MonotonicClock {
public:
    qint64 elapsedMs() const override { return ms; }
    qint64 ms = 1000;
};

TEST(DriftController, RunsForwardFromWhereItStoppedAndWraps)
{
    ManualClock clock;
    // The controller gets a pointer to the clock, so the clock is declared first and outlives it.
    DriftController drift(&clock);
    drift.start();
    clock.ms += kDriftCycleMs / 4;
    drift.tick();
    EXPECT_DOUBLE_EQ(drift.value(), 0.25);
    clock.ms += kDriftCycleMs / 4;
    // No tick came since 0.25, so stop() has to read the clock itself to reach 0.5. Otherwise the
    // last stretch would be lost and the picture would jump back.
    drift.stop();
    EXPECT_DOUBLE_EQ(drift.value(), 0.5) << "stops where the clock stands";
    clock.ms += 60'000; // minimised for a minute
    drift.tick();
    EXPECT_DOUBLE_EQ(drift.value(), 0.5);
    // Starting again takes the present clock reading as the new origin and keeps the value 0.5, so
    // the minute spent stopped does not count.
    drift.start();
    clock.ms += kDriftCycleMs * 3 / 4;
    drift.tick();
    EXPECT_NEAR(drift.value(), 0.25, 1e-9) << "0.5 + 0.75 wraps to 0.25, never reverses";
}

TEST(VisibleMotion, EveryEventSetsItsFlagAndCallsTheHook)
{
    int calls = 0;
    VisibleMotion motion([&] { ++calls; });
    // An event with the flags expected after it. The steps run in sequence on one object, so each
    // row also depends on the rows before it.
    struct Step {
        const char* event;
        std::function<void()> run;
        bool active, reduced, minimised, allowed;
    };
    // In every row motion is allowed exactly when active is true and both reduced and minimised
    // are false. An inactive application still counts as active, since its window may be in view;
    // only hidden and suspended clear the flag. A hidden window shares the minimised flag, which
    // restoring, showing or focusing the window clears.
    const std::vector<Step> steps{
        {"inactive", [&] { motion.applicationStateChanged(Qt::ApplicationInactive); }, true, false, false, true},
        {"hidden app", [&] { motion.applicationStateChanged(Qt::ApplicationHidden); }, false, false, false, false},
        {"active", [&] { motion.applicationStateChanged(Qt::ApplicationActive); }, true, false, false, true},
        {"suspended", [&] { motion.applicationStateChanged(Qt::ApplicationSuspended); }, false, false, false, false},
        {"active again", [&] { motion.applicationStateChanged(Qt::ApplicationActive); }, true, false, false, true},
        {"minimise", [&] { motion.windowMinimised(); }, true, false, true, false},
        {"minimise, unchanged", [&] { motion.windowMinimised(); }, true, false, true, false},
        {"restore", [&] { motion.windowRestored(); }, true, false, false, true},
        {"hide", [&] { motion.windowHidden(); }, true, false, true, false},
        {"show", [&] { motion.windowShown(); }, true, false, false, true},
        {"hide again", [&] { motion.windowHidden(); }, true, false, true, false},
        {"focus", [&] { motion.windowFocused(); }, true, false, false, true},
        {"reduced", [&] { motion.reducedMotionChanged(true); }, true, true, false, false},
        {"reduced, unchanged", [&] { motion.reducedMotionChanged(true); }, true, true, false, false},
        {"animations back", [&] { motion.reducedMotionChanged(false); }, true, false, false, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.event);
        // The count is taken before each step, so an event that fires the hook twice or not at all
        // is caught at its own row.
        const int before = calls;
        step.run();
        EXPECT_EQ(calls, before + 1) << "the hook runs after every event, also when nothing changed";
        EXPECT_EQ(motion.active(), step.active);
        EXPECT_EQ(motion.reducedMotion(), step.reduced);
        EXPECT_EQ(motion.minimised(), step.minimised);
        EXPECT_EQ(motion.motionAllowed(), step.allowed);
    }
    motion.dispose();
    motion.windowMinimised();
    EXPECT_FALSE(motion.minimised()) << "after dispose events do nothing";
    // The total equals the number of steps, so the minimise event after dispose did not reach the
    // hook either.
    EXPECT_EQ(calls, int(steps.size()));
}

// Returns the path even if the file could not be written; the caller then meets it as a missing
// file.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& content)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return path;
}

TEST(SectionArtwork, RastersAtTwiceTheIntrinsicSizeInTheTintKeepingCoverage)
{
    QTemporaryDir dir;
    // 12 x 7: the left half opaque black, the right half half-transparent red.
    const QString path = writeFile(dir, "art.svg",
        R"(<svg xmlns="http://www.w3.org/2000/svg" version="1.2" baseProfile="tiny" width="12" height="7">)"
        R"(<rect x="0" y="0" width="6" height="7" fill="#000"/>)"
        R"(<rect x="6" y="0" width="6" height="7" fill="#f00" fill-opacity="0.5"/></svg>)");
    const QColor tint("#65aecf");
    // Only the coverage of the drawing survives: black and red both turn into the tint, while
    // their opacity is kept.
    const QImage image = renderSectionArtwork(path, tint);
    ASSERT_EQ(image.size(), QSize(24, 14));
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // A premultiplied pixel holds its colour scaled by alpha, so at about half coverage
            // each channel is about half the tint. Dividing that out makes both halves comparable
            // with the tint; the tolerance of 3 takes up the rounding.
            const QRgb plain = qUnpremultiply(pixel);
            SCOPED_TRACE(testing::Message() << x << "," << y);
            // The edge at x = 6 in the drawing lies at 12 in the doubled raster. An opacity of 0.5
            // gives an alpha of about 128.
            EXPECT_NEAR(qAlpha(pixel), x < 12 ? 255 : 128, 2);
            EXPECT_NEAR(qRed(plain), tint.red(), 3);
            EXPECT_NEAR(qGreen(plain), tint.green(), 3);
            EXPECT_NEAR(qBlue(plain), tint.blue(), 3);
        }
    }
    // A missing file and malformed SVG both end in a null image, which is how ParallaxRaster
    // recognises a failure.
    EXPECT_TRUE(renderSectionArtwork(dir.filePath("missing.svg"), tint).isNull());
    EXPECT_TRUE(renderSectionArtwork(writeFile(dir, "bad.svg", "<svg"), tint).isNull());
}

// A raster the test finishes by hand.
struct PendingRasters {
    struct Raster {
        QColor tint;
        // Kept alive here until the test finishes it: destroying an unfinished QPromise cancels
        // its future, and the raster under test would see a cancelled job instead of a pending
        // one.
        std::shared_ptr<QPromise<QImage>> promise;
    };
    // In order of starting. Finished rasters stay in the list, so its size is the number of
    // rasters ever started and an index remains valid.
    std::vector<Raster> started;

    ParallaxRaster::Rasterise rasterise()
    {
        // Captures this, so the PendingRasters object must stay in place and outlive the
        // ParallaxRaster that holds the function. In the tests it is declared first for that
        // reason.
        return [this](const QString&, const QColor& tint) {
            auto promise = std::make_shared<QPromise<QImage>>();
            promise->start();
            started.push_back({tint, promise});
            return promise->future();
        };
    }
    // Finishes raster i with an image of its tint (or a failure) and lets the watcher report it.
    void finish(std::size_t i, bool ok = true)
    {
        QImage image;
        if (ok) {
            image = QImage(4, 4, QImage::Format_ARGB32_Premultiplied);
            image.fill(started[i].tint);
        }
        // The result has to be added before finish(), because a finished promise takes no more
        // results.
        started[i].promise->addResult(image);
        started[i].promise->finish();
        // A future reports to its watcher through posted events, so nothing arrives until the
        // event loop runs. The second pass takes what was posted while the first one was running.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
};

TEST(ParallaxRaster, TwoTintChangesDuringARasterGiveOneMoreRasterWithTheFinalTint)
{
    PendingRasters rasters;
    ParallaxRaster raster(QStringLiteral("art.svg"), rasters.rasterise());
    raster.update(Qt::red);
    raster.update(Qt::green);
    // Red is already running, so green and then blue only replace the tint that is wanted next.
    // Green is never rastered.
    raster.update(Qt::blue);
    ASSERT_EQ(rasters.started.size(), 1u) << "one raster at a time";
    rasters.finish(0);
    EXPECT_EQ(raster.image().pixelColor(0, 0), QColor(Qt::red)) << "shown when ready";
    ASSERT_EQ(rasters.started.size(), 2u) << "the tint that changed meanwhile is rastered at once";
    EXPECT_EQ(rasters.started[1].tint, QColor(Qt::blue));
    rasters.finish(1);
    EXPECT_EQ(raster.image().pixelColor(0, 0), QColor(Qt::blue));
    // Blue was rastered successfully, so asking for it again starts nothing. A failed tint behaves
    // differently, as the next test shows.
    raster.update(Qt::blue);
    EXPECT_EQ(rasters.started.size(), 2u) << "once per tint";
}

TEST(ParallaxRaster, AFailureKeepsTheShownImageAndIsTriedAgainOnTheNextUpdate)
{
    PendingRasters rasters;
    ParallaxRaster raster(QStringLiteral("art.svg"), rasters.rasterise());
    QSignalSpy shown(&raster, &ParallaxRaster::imageChanged);
    raster.update(Qt::red);
    // The null image is not taken over and the raster is no longer busy, so a later update can
    // start again.
    rasters.finish(0, false);
    EXPECT_TRUE(raster.image().isNull()) << "a first failure shows nothing";
    EXPECT_FALSE(raster.busy());
    // The same tint as before starts a second raster, because only a success marks a tint as done.
    raster.update(Qt::red);
    ASSERT_EQ(rasters.started.size(), 2u) << "the failed tint is not remembered";
    rasters.finish(1);
    raster.update(Qt::green);
    rasters.finish(2, false);
    EXPECT_EQ(raster.image().pixelColor(0, 0), QColor(Qt::red)) << "the shown image stays";
    // Three rasters ran, but only the second one changed the image; neither failure emits the
    // signal.
    EXPECT_EQ(shown.count(), 1);
}

TEST(ParallaxRaster, AMissingArtworkGivesNoImageAndIsReadAgainAfterATintChange)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("explorer.svg");
    // The real raster, finished before it is returned.
    ParallaxRaster raster(path, [](const QString& svgPath, const QColor& tint) {
        return QtFuture::makeReadyFuture(renderSectionArtwork(svgPath, tint));
    });
    QSignalSpy shown(&raster, &ParallaxRaster::imageChanged);
    raster.update(QColor("#65aecf"));
    // The future is already finished when update() receives it, but its result may still arrive
    // through the event loop, so events are processed before the state is read.
    QCoreApplication::processEvents();
    EXPECT_FALSE(raster.busy());
    EXPECT_TRUE(raster.image().isNull());
    // The file appears only now, between two updates. The next raster finds it because it reads
    // the path anew and keeps nothing from the failed attempt.
    writeFile(dir, "explorer.svg",
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="5" height="3"><rect width="5" height="3"/></svg>)");
    raster.update(QColor("#2c6d86"));
    QCoreApplication::processEvents();
    ASSERT_EQ(shown.count(), 1);
    // Twice the drawing's 5x3. The rectangle has no fill of its own and would be black, so the
    // colour checked next comes from the tint alone.
    EXPECT_EQ(raster.image().size(), QSize(10, 6));
    EXPECT_EQ(raster.image().pixelColor(3, 3), QColor("#2c6d86"));
}

} // namespace
} // namespace tavelo::shell
