// The about page's version rules and the mark's drawing.
#include "features/about/about_views.h"

#include "app_localizations.h"
#include "shell/tavelo_mark.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace tavelo::about {
namespace {

TEST(AboutVersionTest, HeroAndVersionRow)
{
    const auto en = l10n::lookupAppLocalizations(QStringLiteral("en"));
    struct Case {
        bool initialized;
        QString controllerVersion;
        int controllerBuild;
        std::optional<QString> startupVersion, startupBuild;
        QString hero, row;
    };
    const Case cases[] = {
        // Before the updater initialised: start-up's values.
        {false, "0.0.0", 0, "1.4.0", "57", "1.4.0", "1.4.0 (Build 57)"},
        {false, "0.0.0", 0, "1.4.0", std::nullopt, "1.4.0", "1.4.0 (Build Unknown)"},
        {false, "0.0.0", 0, "1.4.0", "unknown", "1.4.0", "1.4.0 (Build Unknown)"},
        {false, "0.0.0", 0, std::nullopt, std::nullopt, "unknown", "Unknown"},
        // After: the updater's, build 0 as the digit.
        {true, "1.5.0", 0, "1.4.0", "57", "1.5.0", "1.5.0 (Build 0)"},
        // Initialised without a version: start-up's again.
        {true, "", 3, "1.4.0", "57", "1.4.0", "1.4.0 (Build 57)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(heroVersion(c.initialized, c.controllerVersion, c.startupVersion), c.hero);
        EXPECT_EQ(versionRowValue(
                      c.initialized, c.controllerVersion, c.controllerBuild, c.startupVersion, c.startupBuild, *en),
            c.row);
    }
}

TEST(AboutMarkTest, DiscsAtTheScaledPointsAndCornersClear)
{
    QImage image(100, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    shell::paintTaveloMark(painter, image.size(), QColor("#2c6d86"));
    painter.end();
    // s = 40 / 560, the box from x = 30: the discs' centres at (30 + 48 s, 188 s) and (30 + 512 s, 372 s).
    const double s = 40.0 / 560.0;
    for (const QPointF design : {QPointF(48, 188), QPointF(512, 372)}) {
        const QPoint at(int(30 + design.x() * s), int(design.y() * s));
        EXPECT_EQ(QColor(image.pixel(at)).name(), "#2c6d86") << at.x() << "," << at.y();
        EXPECT_EQ(qAlpha(image.pixel(at)), 255);
    }
    for (const QPoint corner :
        {QPoint(0, 0), QPoint(99, 0), QPoint(0, 39), QPoint(99, 39), QPoint(29, 20), QPoint(71, 20)})
        EXPECT_EQ(qAlpha(image.pixel(corner)), 0) << corner.x() << "," << corner.y();
}

} // namespace
} // namespace tavelo::about
