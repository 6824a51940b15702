#pragma once

#include "platform/preference_store.h"

#include <QList>
#include <QRect>

#include <optional>

namespace tavelo::host {

// The main window's frame as the App saved it ("window_width", "window_height", "window_x", "window_y" in
// logical pixels, x and y the top-left corner measured from the first screen's top-left, and
// "window_maximized"). A missing or non-numeric value is absent.
struct SavedFrame {
    std::optional<double> width;
    std::optional<double> height;
    std::optional<double> x;
    std::optional<double> y;
    bool maximized = false;

    static SavedFrame read(const PreferenceStore& prefs);
};

struct LaunchFrame {
    QRect geometry;
    bool maximized = false;
    bool operator==(const LaunchFrame&) const = default;
};

// Frame rules of the launch window. Size: the saved size (default 1480 x 980), at least 900 x 600 and at most
// 95 % of the first screen's width and 90 % of its height; when that share is below the minimum, the minimum
// wins even past the screen (no screen: at most 1824 wide, and 1080 is taken as the screen height). Position:
// the saved top-left, from the first screen's top-left; centred on the first screen when x or y is missing or
// when the frame would touch no screen. screens[0] is the first (primary) screen.
LaunchFrame launchFrame(const SavedFrame& saved, const QList<QRect>& screens);

} // namespace tavelo::host
