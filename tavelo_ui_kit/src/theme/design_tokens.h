#pragma once

#include "theme/theme_data.h"

#include <QColor>
#include <QList>
#include <QPointF>

namespace tavelo::kit {

// The values that recur across the kit, by brightness.
struct KitPalette {
    QColor accent;           // kit accent
    QColor secondaryAccent;
    QColor textPrimary;      // the base scheme's on-surface
    QColor textSecondary;
    QColor surface;          // cards, dialogs, menus, toasts
    QColor pageBackground;
    QColor chrome;           // window chrome: sidebar and title bar
    QColor border;
    QColor borderStrong;
    QColor tonalFill;        // tonal buttons, chips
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

}  // namespace tavelo::kit
