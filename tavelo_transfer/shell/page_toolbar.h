#pragma once

namespace tavelo::shell {

// The page header's measures: 52 high, 20 inner space left and 12 right.
struct PageToolbarMetrics {
    static constexpr double kHeight = 52;
    static constexpr double kPaddingLeft = 20;
    static constexpr double kPaddingRight = 12;
    static constexpr double kSubtitleGap = 14;
    static constexpr double kMinSubtitleWidth = 24;

    // The widest the action row may be in a bar of inner width `innerWidth`: W − 120 − 16 − 44 with a close
    // button (− 0 without), never below 0. The row is scaled down to it, never wrapped or cut.
    static double actionsMaxWidth(double innerWidth, bool hasClose);
    // The scale of an action row of natural width `rowWidth` in that box: 1 when it fits, 0 when the box is empty.
    static double actionsScale(double rowWidth, double maxWidth);
    // A subtitle is drawn only when it has at least 24 pixels.
    static bool subtitleShown(double widthLeft) { return widthLeft >= kMinSubtitleWidth; }
};

} // namespace tavelo::shell
