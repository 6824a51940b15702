#pragma once

#include <QColor>
#include <QMarginsF>

namespace tavelo::kit {

enum class Brightness { light, dark };

// A colour with its opacity replaced by `opacity` (0..1); the 8-bit alpha is opacity x 255 rounded, halves up.
QColor withOpacity(const QColor& color, qreal opacity);
// `over` at `amount` (0..1) painted over the opaque `base`; the result is opaque.
QColor blend(const QColor& base, const QColor& over, qreal amount);

// The colour roles of a theme. Roles that a theme does not set otherwise follow the defaults of the kit's base themes.
struct ColorScheme {
    Brightness brightness = Brightness::light;
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary;
    QColor error, onError;
    QColor surface, onSurface, onSurfaceVariant;
    QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh, surfaceContainerHighest;
    QColor surfaceTint;
    QColor outline, outlineVariant;
    QColor background, onBackground; // legacy roles

    bool operator==(const ColorScheme&) const = default;
};

// Hover and press overlays of one button style; an invalid colour means no overlay.
struct StateOverlay {
    QColor hovered, pressed;
    bool operator==(const StateOverlay&) const = default;
};

struct ButtonStyle {
    qreal textSize = 13;
    int textWeight = 500;
    qreal letterSpacing = 0.1;
    QMarginsF padding{14, 6, 14, 6};
    qreal minHeight = 30;
    qreal radius = 4;
    int animationMs = 120;
    StateOverlay overlay;
    QColor background, disabledBackground; // invalid: no fill
    QColor foreground, disabledForeground; // invalid: the scheme's primary
    bool operator==(const ButtonStyle&) const = default;
};

struct IconButtonStyle {
    StateOverlay overlay;
    qreal padding = 4;
    qreal minSize = 28;
    qreal radius = 4;
    int animationMs = 120;
    bool operator==(const IconButtonStyle&) const = default;
};

struct ChipStyle {
    QColor background, selectedColor, checkmarkColor, labelColor, selectedLabelColor;
    QMarginsF padding{8, 4, 8, 4};
    qreal radius = 4;
    qreal labelSize = 12;
    int labelWeight = 500;
    bool operator==(const ChipStyle&) const = default;
};

// Input fields. `underline` draws the state line at the bottom only (top corners rounded); otherwise a full outline.
struct InputStyle {
    QColor fill;
    QColor labelColor, hintColor, floatingLabelColor, helperColor, errorTextColor, affixIconColor;
    qreal labelSize = 12, hintSize = 12, errorSize = 11;
    QMarginsF contentPadding{8, 6, 8, 6};
    bool dense = true;
    bool floatingLabel = false;
    bool underline = false;
    qreal radius = 2;
    QColor focusedBorder;
    qreal focusedBorderWidth = 1.5;
    QColor errorBorder;
    qreal errorBorderWidth = 1;
    qreal focusedErrorBorderWidth = 1.5;
    bool operator==(const InputStyle&) const = default;
};

struct ScrollbarStyle {
    QColor thumbDragged, thumbHovered, thumbIdle;
    qreal thickness = 3, hoveredThickness = 6;
    qreal radius = 8;
    qreal crossAxisMargin = 2;
    qreal minThumbLength = 36;
    bool operator==(const ScrollbarStyle&) const = default;
};

// A filled container: cards, dialogs, menus, app bars.
struct SurfaceStyle {
    QColor color;
    QColor foreground; // app bars only
    qreal radius = 4;
    int elevation = 0;
    QMarginsF margin; // cards only
    bool operator==(const SurfaceStyle&) const = default;
};

struct TooltipStyle {
    QColor background, text;
    qreal radius = 4;
    qreal textSize = 12;
    int waitMs = 500;
    int showMs = 2000;
    bool operator==(const TooltipStyle&) const = default;
};

struct TabBarStyle {
    QColor label, unselectedLabel, indicator, divider;
    bool operator==(const TabBarStyle&) const = default;
};

struct ListTileStyle {
    qreal radius = 0;
    QColor iconColor, textColor, selectedColor, selectedBackground;
    QMarginsF contentPadding{16, 0, 16, 0};
    bool feedback = false; // acoustic or haptic feedback
    bool operator==(const ListTileStyle&) const = default;
};

struct SegmentedButtonStyle {
    QColor selectedBackground, selectedForeground, foreground, border;
    qreal borderWidth = 1;
    qreal radius = 4;
    bool operator==(const SegmentedButtonStyle&) const = default;
};

struct SnackBarStyle {
    QColor background, actionText, contentText;
    qreal textSize = 13;
    qreal lineHeight = 1.45;
    qreal radius = 4;
    bool floating = true;
    bool operator==(const SnackBarStyle&) const = default;
};

struct TextStyle {
    qreal size = 13;
    int weight = 400;
    qreal letterSpacing = 0;
    qreal lineHeight = 1.2;
    bool tabular = false;
    QColor color;
    bool operator==(const TextStyle&) const = default;
};

struct TextTheme {
    TextStyle displayLarge, displayMedium, displaySmall;
    TextStyle headlineLarge, headlineMedium, headlineSmall;
    TextStyle titleLarge, titleMedium, titleSmall;
    TextStyle bodyLarge, bodyMedium, bodySmall;
    TextStyle labelLarge, labelMedium, labelSmall;
    bool operator==(const TextTheme&) const = default;
};

// A complete theme: an immutable value that screens read through the accessors (theme_accessors.h), never by
// naming colours themselves. Built by AppTheme (the kit's base themes) and refined by AccentPalette::applyTo and
// by the application's own theme factory.
struct ThemeData {
    ColorScheme scheme;
    QColor scaffoldBackground;
    QColor iconColor; // invalid: the theme sets none
    qreal iconSize = 0; // 0: the theme sets none
    ButtonStyle filledButton, flatButton, tonalButton;
    IconButtonStyle iconButton;
    qreal menuButtonMinHeight = 28;
    ChipStyle chip;
    InputStyle input;
    SurfaceStyle card, dialog, popupMenu, menu, appBar;
    qreal checkboxRadius = 2;
    QColor checkboxBorder; // invalid: the toolkit's default
    qreal checkboxBorderWidth = 0;
    QColor switchTrackOutlineOff;
    ListTileStyle listTile;
    ScrollbarStyle scrollbar;
    TooltipStyle tooltip;
    TabBarStyle tabBar;
    QColor dividerColor;
    qreal dividerThickness = 1;
    SegmentedButtonStyle segmentedButton;
    SnackBarStyle snackBar;
    QColor progressColor, progressLinearTrack, progressCircularTrack;
    QColor badgeBackground, badgeText;
    QColor cursorColor, selectionColor, selectionHandleColor;
    TextTheme text;
    TextStyle appBarTitle, dialogTitle;
    // Ink effects are always off in the kit's themes: feedback comes from the hover components and button overlays.
    bool inkEffects = false;

    bool isDark() const { return scheme.brightness == Brightness::dark; }
    bool operator==(const ThemeData&) const = default;
};

} // namespace tavelo::kit
