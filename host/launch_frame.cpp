/*
 * Reads the saved window frame and turns it into a geometry that fits the present screens. Absent
 * values stay empty optionals until launchFrame replaces them, so reading does no checking of its
 * own. The size is settled first because both centring and the on-screen test depend on it.
 */
#include "launch_frame.h"

#include <algorithm>
#include <cmath>

namespace tavelo::host {

namespace {
constexpr double kDefaultWidth = 1480;
constexpr double kDefaultHeight = 980;
constexpr double kMinWidth = 900;
constexpr double kMinHeight = 600;
constexpr double kMaxWidthShare = 0.95;
constexpr double kMaxHeightShare = 0.9;
constexpr double kNoScreenMaxWidth = 1824;
constexpr double kNoScreenHeight = 1080;

double bounded(double value, double minimum, double maximum)
{
    // A small screen can push the maximum below the minimum: 800 wide allows 760, less than 900,
    // and the result is 900.
    if (maximum < minimum)
        return minimum;
    return std::min(std::max(value, minimum), maximum);
}
} // namespace

SavedFrame SavedFrame::read(const PreferenceStore& prefs)
{
    SavedFrame f;
    f.width = prefs.getDouble(QStringLiteral("window_width"));
    f.height = prefs.getDouble(QStringLiteral("window_height"));
    f.x = prefs.getDouble(QStringLiteral("window_x"));
    f.y = prefs.getDouble(QStringLiteral("window_y"));
    f.maximized = prefs.getBool(QStringLiteral("window_maximized")).value_or(false);
    return f;
}

// With nothing saved and one 1920 x 1080 screen at the origin, the limits are 1824 x 972, so 1480
// x 980 becomes 1480 x 972, placed at (220, 54).
LaunchFrame launchFrame(const SavedFrame& saved, const QList<QRect>& screens)
{
    const bool anyScreen = !screens.isEmpty();
    const QRect first = anyScreen ? screens.first() : QRect();
    const double maxWidth = anyScreen ? kMaxWidthShare * first.width() : kNoScreenMaxWidth;
    const double maxHeight = kMaxHeightShare * (anyScreen ? first.height() : kNoScreenHeight);
    // NaN and infinity count as absent; std::lround has no defined result for them.
    const auto finite = [](const std::optional<double>& v) { return v && std::isfinite(*v); };

    const double w = bounded(finite(saved.width) ? *saved.width : kDefaultWidth, kMinWidth, maxWidth);
    const double h = bounded(finite(saved.height) ? *saved.height : kDefaultHeight, kMinHeight, maxHeight);
    const QSize size(int(std::lround(w)), int(std::lround(h)));

    const auto centred = [&] {
        // With no screen the area is the window's own size at the origin, so centring yields (0,
        // 0).
        const QRect area = anyScreen ? first : QRect(QPoint(0, 0), size);
        return QRect(
            QPoint(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2), size);
    };

    QRect geometry;
    // The 1e6 bound keeps the rounded values well inside int, also after the screen's offset is
    // added. One unusable coordinate discards both.
    if (finite(saved.x) && finite(saved.y) && std::abs(*saved.x) < 1e6 && std::abs(*saved.y) < 1e6) {
        geometry = QRect(first.topLeft() + QPoint(int(std::lround(*saved.x)), int(std::lround(*saved.y))), size);
        // Overlap with any one screen is enough, so a window on a second screen keeps its place.
        // Saved x 3000 with only a 1920-wide screen left is centred instead.
        const bool onSomeScreen = screens.isEmpty()
            || std::any_of(screens.cbegin(), screens.cend(), [&](const QRect& s) { return s.intersects(geometry); });
        if (!onSomeScreen)
            geometry = centred();
    } else {
        geometry = centred();
    }
    return {geometry, saved.maximized};
}

} // namespace tavelo::host
