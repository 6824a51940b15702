#pragma once

#include "theme/theme_data.h"

#include <QColor>
#include <QList>
#include <QPointF>

namespace tavelo::kit {

// The values that recur across the kit, by brightness.
struct KitPalette {
    QColor accent; // kit accent
    QColor secondaryAccent;
    QColor textPrimary; // the base scheme's on-surface
    QColor textSecondary;
    QColor surface; // cards, dialogs, menus, toasts
    QColor pageBackground;
    QColor chrome; // window chrome: sidebar and title bar
    QColor border;
    QColor borderStrong;
    QColor tonalFill; // tonal buttons, chips
    QColor error;

    static const KitPalette& of(Brightness brightness);
    static const KitPalette& of(bool dark) { return of(dark ? Brightness::dark : Brightness::light); }
};

// Status colours by brightness (statusInfo, statusSuccess, statusWarning, statusError).
enum class StatusTone { info, success, warning, error };
QColor statusColor(StatusTone tone, bool dark);

// Corner radii; every radius is the same on all four corners.
struct DesktopTokens {
    static constexpr qreal borderRadiusXs = 2;
    static constexpr qreal borderRadiusSm = 4;
    static constexpr qreal borderRadiusMd = 6;
    static constexpr qreal borderRadiusLg = 8;
    static constexpr qreal borderRadiusXl = 12;
};

// The application's signal colours, the same in both brightnesses: destructive actions and error texts (danger),
// done and online (success), attention (warning).
struct SignalColors {
    static QColor danger() { return QColor(0xEF4444); }
    static QColor success() { return QColor(0x10B981); }
    static QColor warning() { return QColor(0xEAB308); }
};

// The type scale: the pixel sizes screens use for their texts, smallest first.
struct TypeScale {
    static constexpr qreal micro = 10; // counters inside badges
    static constexpr qreal caption = 11; // captions, column headers, fine print
    static constexpr qreal small = 12; // secondary lines, chips
    static constexpr qreal body = 13; // body text, buttons, fields
    static constexpr qreal bodyLarge = 14; // emphasised rows, card titles
    static constexpr qreal subtitle = 15; // section and dialog sub-titles
    static constexpr qreal title = 16; // page and dialog titles
    static constexpr qreal headline = 18;
    static constexpr qreal headlineLarge = 20;
    static constexpr qreal displaySmall = 22;
    static constexpr qreal display = 24;
    static constexpr qreal displayLarge = 28; // hero titles
};

struct BoxShadow {
    QColor color;
    QPointF offset;
    qreal blurRadius = 0;
    bool operator==(const BoxShadow&) const = default;
};

struct AppShadows {
    // Toasts.
    static const QList<BoxShadow>& popover();
    // The kit dialog: two shadows, painted in this order.
    static const QList<BoxShadow>& modal();
};

// Overlays painted over a control for hover, press and selection.
struct AppColors {
    static QColor hoverOverlay(bool dark);
    static QColor pressOverlay(bool dark);
    static QColor selectedOverlay(bool dark);
};

} // namespace tavelo::kit
