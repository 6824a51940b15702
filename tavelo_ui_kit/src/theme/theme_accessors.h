#pragma once

#include "theme/design_tokens.h"
#include "theme/theme_data.h"

namespace tavelo::kit {

// The colours screens read from the theme in force; each call reads the given theme, nothing is cached.
struct ThemeColorExtension {
    static bool isDark(const ThemeData& t) { return t.isDark(); }
    static QColor textPrimary(const ThemeData& t) { return t.scheme.onSurface; }
    static QColor textSecondary(const ThemeData& t) { return KitPalette::of(t.isDark()).textSecondary; }
    static QColor textHint(const ThemeData& t) { return withOpacity(textSecondary(t), 0.60); }
    static QColor borderColor(const ThemeData& t) { return KitPalette::of(t.isDark()).border; }
    static QColor borderColorStrong(const ThemeData& t) { return KitPalette::of(t.isDark()).borderStrong; }
    static QColor primaryColor(const ThemeData& t) { return t.scheme.primary; }
    static QColor onPrimaryColor(const ThemeData& t) { return t.scheme.onPrimary; }
    static QColor hoverOverlay(const ThemeData& t) { return AppColors::hoverOverlay(t.isDark()); }
};

// Status colours picked by the brightness of the theme in force.
struct StatusColorExtension {
    static QColor statusInfo(const ThemeData& t) { return statusColor(StatusTone::info, t.isDark()); }
    static QColor statusSuccess(const ThemeData& t) { return statusColor(StatusTone::success, t.isDark()); }
    static QColor statusWarning(const ThemeData& t) { return statusColor(StatusTone::warning, t.isDark()); }
    static QColor statusError(const ThemeData& t) { return statusColor(StatusTone::error, t.isDark()); }
};

} // namespace tavelo::kit
