/*
 * Turns a component's enum choice and its selected, hovered or pressed flags into colours, border
 * widths and layout choices. The functions keep no state: the caller passes the theme each time
 * and gets a fresh value back. Alert and badge tones share one route, from badge tone to alert
 * tone to status tone, so both draw on the same status colours.
 */
#include "theme/component_style.h"

#include "theme/design_tokens.h"
#include "theme/theme_accessors.h"

namespace tavelo::kit {

namespace {

// Error leaves the switch, so a value outside the enumeration also ends up as error.
StatusTone toStatus(AppAlertTone::Value tone)
{
    switch (tone) {
    case AppAlertTone::Info:
        return StatusTone::info;
    case AppAlertTone::Success:
        return StatusTone::success;
    case AppAlertTone::Warning:
        return StatusTone::warning;
    case AppAlertTone::Error:
        break;
    }
    return StatusTone::error;
}

} // namespace

QColor cardSurfaceColor(const ThemeData& theme, AppCardSurface::Value surface)
{
    const KitPalette& p = KitPalette::of(theme.isDark());
    switch (surface) {
    case AppCardSurface::Base:
        return p.pageBackground;
    case AppCardSurface::Chrome:
        return p.chrome;
    case AppCardSurface::Surface:
        break;
    }
    return p.surface;
}

CardStyle cardStyle(const ThemeData& theme, AppCardSurface::Value surface, AppCardEmphasis::Value emphasis,
    bool selected, bool outlined)
{
    const AppCardSurface::Value effective = emphasis == AppCardEmphasis::Quiet ? AppCardSurface::Base : surface;
    CardStyle style;
    style.background = cardSurfaceColor(theme, effective);
    style.borderColor = Qt::transparent;
    if (selected) {
        // The blend returns an opaque colour, so a selected card still hides what lies behind it.
        style.background = blend(style.background, ThemeColorExtension::primaryColor(theme), 0.10);
        style.borderWidth = 1.5;
        style.borderColor = ThemeColorExtension::primaryColor(theme);
    } else if (outlined) {
        style.borderWidth = 1;
        style.borderColor = ThemeColorExtension::borderColor(theme);
    }
    return style;
}

qreal cardDefaultInset(AppCardEmphasis::Value emphasis)
{
    switch (emphasis) {
    case AppCardEmphasis::Quiet:
        return 8;
    case AppCardEmphasis::Primary:
        return 18;
    case AppCardEmphasis::Standard:
        break;
    }
    return 12;
}

bool optionGroupIsSegmented(AppOptionLayout::Value layout, int optionCount)
{
    constexpr int kMaxSegments = 4;
    // With Auto, 4 options give segments and 5 give chips; an explicit Segmented ignores the
    // count.
    return layout == AppOptionLayout::Segmented || (layout == AppOptionLayout::Auto && optionCount <= kMaxSegments);
}

QColor optionBackground(const ThemeData& theme, bool selected, bool hovered)
{
    if (selected) {
        return ThemeColorExtension::primaryColor(theme);
    }
    return hovered ? ThemeColorExtension::hoverOverlay(theme) : QColor(Qt::transparent);
}

QColor optionForeground(const ThemeData& theme, bool selected)
{
    return selected ? ThemeColorExtension::onPrimaryColor(theme) : ThemeColorExtension::textPrimary(theme);
}

QColor interactionOverlay(const ThemeData& theme, bool hovered, bool pressed)
{
    if (pressed) {
        return AppColors::pressOverlay(theme.isDark());
    }
    return hovered ? AppColors::hoverOverlay(theme.isDark()) : QColor(Qt::transparent);
}

QColor alertToneColor(const ThemeData& theme, AppAlertTone::Value tone)
{
    return statusColor(toStatus(tone), theme.isDark());
}

QColor badgeForeground(const ThemeData& theme, AppBadgeTone::Value tone)
{
    if (tone == AppBadgeTone::Neutral) {
        return ThemeColorExtension::textSecondary(theme);
    }
    // Badge tones are the alert tones shifted by one for Neutral: Info 1 becomes 0, Error 4
    // becomes 3. Both enumerations must keep the same order, and Neutral must return earlier
    // because it would become -1.
    return alertToneColor(theme, static_cast<AppAlertTone::Value>(tone - 1));
}

QColor badgeBackground(const ThemeData& theme, AppBadgeTone::Value tone)
{
    if (tone == AppBadgeTone::Neutral) {
        return ThemeColorExtension::hoverOverlay(theme);
    }
    // The fill is the badge's own text colour made translucent: alpha 41 of 255 in dark, 31 in
    // light.
    return withOpacity(badgeForeground(theme, tone), theme.isDark() ? 0.16 : 0.12);
}

} // namespace tavelo::kit
