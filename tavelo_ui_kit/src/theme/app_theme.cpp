/*
 * Builds the full light or dark theme from the palette of that brightness. Both public functions
 * call base, which fills the colour scheme, then the component styles, then the text styles. Most
 * colours are palette roles, so the two themes share one list of assignments and branch on
 * brightness only where a role does not cover the need. Some later fields copy earlier ones, so
 * the order of assignments matters.
 */
#include "theme/app_theme.h"

#include "theme/design_tokens.h"

namespace tavelo::kit {

namespace {

TextStyle style(
    qreal size, int weight, qreal letterSpacing, qreal lineHeight, const QColor& color, bool tabular = false)
{
    // C++ requires these named members to follow the order in which TextStyle declares them.
    return {.size = size,
        .weight = weight,
        .letterSpacing = letterSpacing,
        .lineHeight = lineHeight,
        .tabular = tabular,
        .color = color};
}

TextTheme textTheme(const KitPalette& p)
{
    const QColor& primary = p.textPrimary;
    // The display styles are the ones that set tabular. Body styles use a line height of 1.45
    // against 1.2 elsewhere, and bodySmall and labelSmall take the secondary text colour.
    return {
        .displayLarge = style(28, 600, -0.4, 1.2, primary, true),
        .displayMedium = style(24, 600, -0.3, 1.2, primary, true),
        .displaySmall = style(22, 600, -0.2, 1.2, primary, true),
        .headlineLarge = style(18, 600, -0.2, 1.2, primary),
        .headlineMedium = style(16, 600, -0.1, 1.2, primary),
        .headlineSmall = style(14, 600, 0, 1.2, primary),
        .titleLarge = style(16, 600, -0.1, 1.2, primary),
        .titleMedium = style(14, 500, 0, 1.2, primary),
        .titleSmall = style(13, 500, 0, 1.2, primary),
        .bodyLarge = style(14, 400, 0, 1.45, primary),
        .bodyMedium = style(13, 400, 0, 1.45, primary),
        .bodySmall = style(12, 400, 0, 1.45, p.textSecondary),
        .labelLarge = style(13, 500, 0, 1.2, primary),
        .labelMedium = style(12, 500, 0, 1.2, primary),
        .labelSmall = style(11, 500, 0.4, 1.2, p.textSecondary),
    };
}

} // namespace

ThemeData AppTheme::lightTheme()
{
    return base(Brightness::light);
}

ThemeData AppTheme::darkTheme()
{
    return base(Brightness::dark);
}

ThemeData AppTheme::base(Brightness brightness)
{
    const bool dark = brightness == Brightness::dark;
    const KitPalette& p = KitPalette::of(brightness);
    ThemeData t;

    ColorScheme& s = t.scheme;
    s.brightness = brightness;
    s.primary = p.accent;
    // White in both themes; AccentPalette::applyTo replaces it with a foreground chosen by
    // contrast when a user accent is applied.
    s.onPrimary = Qt::white;
    s.primaryContainer = withOpacity(p.accent, 0.25);
    s.onPrimaryContainer = p.textPrimary;
    s.secondary = p.secondaryAccent;
    s.onSecondary = Qt::black;
    s.secondaryContainer = withOpacity(p.secondaryAccent, 0.25);
    s.onSecondaryContainer = p.textPrimary;
    s.tertiary = p.secondaryAccent;
    s.onTertiary = Qt::black;
    s.error = p.error;
    // Flips with the brightness, unlike onPrimary; the badge text further down reuses this value.
    s.onError = dark ? Qt::black : Qt::white;
    s.surface = p.surface;
    s.onSurface = p.textPrimary;
    s.onSurfaceVariant = p.textSecondary;
    // These container levels share one colour, so nesting them shows no step; only the highest
    // level stands out, through the tonal fill.
    s.surfaceContainerLowest = p.surface;
    s.surfaceContainerLow = p.surface;
    s.surfaceContainer = p.surface;
    s.surfaceContainerHigh = p.surface;
    s.surfaceContainerHighest = p.tonalFill;
    s.surfaceTint = p.accent;
    s.outline = p.borderStrong;
    s.outlineVariant = p.border;
    // Set apart from the page colour: scaffoldBackground takes the palette's pageBackground
    // instead.
    s.background = dark ? QColor(0x121212) : QColor(Qt::white);
    s.onBackground = dark ? Qt::white : Qt::black;

    t.scaffoldBackground = p.pageBackground;

    // Buttons: filled with an overlay on the fill; flat and tonal with an overlay on transparent.
    const StateOverlay onTransparent{.hovered = dark ? withOpacity(Qt::white, 0.08) : withOpacity(Qt::black, 0.05),
        .pressed = dark ? withOpacity(Qt::white, 0.14) : withOpacity(Qt::black, 0.10)};
    // White in both themes because it lies on the accent fill, whereas the overlay above must
    // lighten a dark surface and darken a light one.
    const StateOverlay onFill{.hovered = withOpacity(Qt::white, 0.10), .pressed = withOpacity(Qt::white, 0.18)};
    t.filledButton.overlay = onFill;
    t.filledButton.background = p.accent;
    t.filledButton.foreground = Qt::white;
    t.flatButton.overlay = onTransparent;
    t.tonalButton.overlay = onTransparent;
    t.tonalButton.background = p.tonalFill;
    // Disabled colours are the enabled ones at lower opacity, so a palette change carries over to
    // them.
    t.tonalButton.disabledBackground = withOpacity(p.tonalFill, dark ? 0.45 : 0.55);
    t.tonalButton.foreground = p.textPrimary;
    t.tonalButton.disabledForeground = withOpacity(p.textPrimary, 0.38);
    t.iconButton.overlay = onTransparent;

    t.chip.background = p.tonalFill;
    // At 0.22 the surface shows through, which is why the selected label keeps the normal text
    // colour. AccentPalette::applyTo repeats this opacity for a user accent, so change both
    // together.
    t.chip.selectedColor = withOpacity(p.accent, 0.22);
    t.chip.checkmarkColor = p.textPrimary;
    t.chip.labelColor = p.textPrimary;
    t.chip.selectedLabelColor = p.textPrimary;

    InputStyle& in = t.input;
    // Fields take the page colour while cards and dialogs take the surface colour, so a field is
    // told apart from its card by the difference between those two roles.
    in.fill = p.pageBackground;
    in.labelColor = p.textPrimary;
    in.hintColor = p.textSecondary;
    in.floatingLabelColor = p.textSecondary;
    in.helperColor = p.textSecondary;
    in.errorTextColor = p.error;
    in.affixIconColor = p.textSecondary;
    in.focusedBorder = p.accent;
    in.errorBorder = p.error;

    // Card, menu and dialog share the surface colour; their elevations of 0, 4 and 8 are what rank
    // them.
    t.card = {.color = p.surface, .radius = 4, .elevation = 0};
    t.dialog = {.color = p.surface, .radius = 6, .elevation = 8};
    t.popupMenu = {.color = p.surface, .radius = 4, .elevation = 4};
    // A copy, so popupMenu must be complete here and later edits to it do not reach menu.
    t.menu = t.popupMenu;
    t.appBar = {.color = p.surface, .foreground = p.textPrimary, .radius = 0, .elevation = 0};

    t.listTile.textColor = p.textPrimary;
    t.listTile.selectedColor = p.textPrimary;
    t.listTile.iconColor = p.textSecondary;

    // The steps of 1, 0.80 and 0.45 match those in AccentPalette::applyTo; if they differ,
    // choosing an accent also changes the thumb's strength.
    t.scrollbar.thumbDragged = p.accent;
    t.scrollbar.thumbHovered = withOpacity(p.accent, 0.80);
    t.scrollbar.thumbIdle = withOpacity(p.accent, 0.45);

    // The background is the same dark grey in both themes, so the text has to be light in both.
    t.tooltip = {.background = QColor(0x3A3F47), .text = dark ? QColor(0xDFE1E5) : QColor(Qt::white)};
    t.tabBar = {.label = p.accent, .unselectedLabel = p.textSecondary, .indicator = p.accent, .divider = p.border};
    t.dividerColor = p.border;

    t.segmentedButton = {.selectedBackground = p.accent,
        .selectedForeground = Qt::white,
        .foreground = p.textPrimary,
        .border = p.border};
    t.snackBar = {.background = QColor(0x3A3F47), .actionText = QColor(0xDFE1E5), .contentText = QColor(0xDFE1E5)};
    t.progressColor = p.accent;
    t.progressLinearTrack = p.border;
    // Only the linear bar draws a visible track; the circular one shows whatever lies behind it.
    t.progressCircularTrack = Qt::transparent;
    t.badgeBackground = p.error;
    // Read from the scheme, so onError must already be set.
    t.badgeText = s.onError;
    t.cursorColor = p.accent;
    t.selectionColor = withOpacity(p.accent, 0.3);
    t.selectionHandleColor = p.accent;

    // Has to come before the two titles below, which copy titleLarge; otherwise they would keep
    // default values.
    t.text = textTheme(p);
    t.appBarTitle = t.text.titleLarge;
    t.dialogTitle = t.text.titleLarge;
    t.inkEffects = false;
    return t;
}

} // namespace tavelo::kit
