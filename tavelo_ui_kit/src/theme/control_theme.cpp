/*
 * Decides the colours and border widths of controls from a theme and the control's state, and
 * offers the same rules to QML. The free functions hold the rules and depend only on their
 * arguments. ControlTheme's methods fetch the controller's current theme and pass it to the free
 * function of the same name. When the controller reports a theme change, ControlTheme raises its
 * revision and emits changed, which makes bindings ask again. themePalette is a separate route
 * that maps the theme onto a QPalette.
 */
#include "theme/control_theme.h"

#include "theme/theme_controller.h"

#include <QJSEngine>

namespace tavelo::kit {

namespace {

// Icon has no ButtonStyle here and shares the flat one. buttonForeground and buttonOverlay
// therefore deal with Icon themselves before calling this.
const ButtonStyle& styleOf(const ThemeData& theme, ButtonKind::Value kind)
{
    switch (kind) {
    case ButtonKind::Filled:
        return theme.filledButton;
    case ButtonKind::Tonal:
        return theme.tonalButton;
    case ButtonKind::Flat:
    case ButtonKind::Icon:
        break;
    }
    return theme.flatButton;
}

QColor disabledFill(const ThemeData& theme)
{
    return withOpacity(theme.scheme.onSurface, 0.12);
}

// Replaces the alpha of the on-surface colour: 0.38 becomes 97 of 255, while the 0.12 of
// disabledFill becomes 31.
QColor disabledText(const ThemeData& theme)
{
    return withOpacity(theme.scheme.onSurface, 0.38);
}

// QML passes the kind as a plain int, so it is checked before the cast: -1 or 4 becomes Tonal. The
// test relies on Filled being the first enumerator and Icon the last.
ButtonKind::Value kindArg(int kind)
{
    return kind >= ButtonKind::Filled && kind <= ButtonKind::Icon ? static_cast<ButtonKind::Value>(kind)
                                                                  : ButtonKind::Tonal;
}

} // namespace

QColor buttonBackground(const ThemeData& theme, ButtonKind::Value kind, bool enabled)
{
    switch (kind) {
    case ButtonKind::Filled:
        // The accent in force (the theme's primary), which the accent setting replaces.
        return enabled ? theme.scheme.primary : disabledFill(theme);
    case ButtonKind::Tonal: {
        const ButtonStyle& s = theme.tonalButton;
        const QColor c = enabled ? s.background : s.disabledBackground;
        // An unset QColor is invalid and its components read as opaque black, so it is swapped for
        // transparent before it can be painted.
        return c.isValid() ? c : QColor(Qt::transparent);
    }
    case ButtonKind::Flat:
    case ButtonKind::Icon:
        break;
    }
    return Qt::transparent;
}

QColor buttonForeground(const ThemeData& theme, ButtonKind::Value kind, bool enabled)
{
    switch (kind) {
    case ButtonKind::Filled:
        return enabled ? theme.scheme.onPrimary : disabledText(theme);
    case ButtonKind::Icon:
        return enabled ? theme.scheme.onSurface : disabledText(theme);
    case ButtonKind::Flat:
    case ButtonKind::Tonal:
        break;
    }
    // Only Flat and Tonal get this far. Their styles may leave a colour unset, in which case the
    // primary colour or the general disabled text colour stands in.
    const ButtonStyle& s = styleOf(theme, kind);
    if (enabled) {
        return s.foreground.isValid() ? s.foreground : theme.scheme.primary;
    }
    return s.disabledForeground.isValid() ? s.disabledForeground : disabledText(theme);
}

QColor buttonOverlay(const ThemeData& theme, ButtonKind::Value kind, bool hovered, bool pressed)
{
    const StateOverlay& o = kind == ButtonKind::Icon ? theme.iconButton.overlay : styleOf(theme, kind).overlay;
    // The state is picked before validity is checked, so a pressed button whose style has no
    // pressed overlay shows none, even if a hover overlay is set.
    const QColor c = pressed ? o.pressed : hovered ? o.hovered : QColor();
    return c.isValid() ? c : QColor(Qt::transparent);
}

QColor inputBorderColor(const ThemeData& theme, bool focused, bool error)
{
    // Error is tested before focus, so a focused field in error keeps the error colour;
    // inputBorderWidth is what tells the focused case apart.
    if (error) {
        return theme.input.errorBorder;
    }
    return focused ? theme.input.focusedBorder : QColor(Qt::transparent);
}

qreal inputBorderWidth(const ThemeData& theme, bool focused, bool error)
{
    if (error) {
        return focused ? theme.input.focusedErrorBorderWidth : theme.input.errorBorderWidth;
    }
    return focused ? theme.input.focusedBorderWidth : 0;
}

QColor scrollbarThumb(const ThemeData& theme, bool hovered, bool pressed)
{
    return pressed ? theme.scrollbar.thumbDragged : hovered ? theme.scrollbar.thumbHovered : theme.scrollbar.thumbIdle;
}

QColor checkboxBorder(const ThemeData& theme, bool enabled)
{
    if (!enabled) {
        return disabledText(theme);
    }
    return theme.checkboxBorder.isValid() ? theme.checkboxBorder : theme.scheme.onSurfaceVariant;
}

QColor switchTrack(const ThemeData& theme, bool checked, bool enabled)
{
    // A disabled track looks the same on or off; the colour from switchThumb and the border from
    // switchTrackBorder show which it is.
    if (!enabled) {
        return disabledFill(theme);
    }
    return checked ? theme.scheme.primary : theme.scheme.surfaceContainerHighest;
}

QColor switchTrackBorder(const ThemeData& theme, bool checked, bool enabled)
{
    // Checked comes before the enabled test, so a switch that is on has no border even when
    // disabled.
    if (checked) {
        return Qt::transparent;
    }
    if (!enabled) {
        return disabledFill(theme);
    }
    return theme.switchTrackOutlineOff.isValid() ? theme.switchTrackOutlineOff : theme.scheme.outline;
}

QColor switchThumb(const ThemeData& theme, bool checked, bool enabled)
{
    if (!enabled) {
        return checked ? theme.scheme.surface : disabledText(theme);
    }
    return checked ? theme.scheme.onPrimary : theme.scheme.outline;
}

ControlTheme::ControlTheme(ThemeController* theme, QObject* parent)
    : QObject(parent)
    , _theme(theme ? theme : ThemeController::instance())
{
    // The revision goes up before the signal, so a binding that re-evaluates during changed
    // already reads the new number. Passing this as context ends the connection when this object
    // is destroyed.
    connect(_theme, &ThemeController::themeChanged, this, [this] {
        ++_revision;
        Q_EMIT changed();
    });
}

ControlTheme* ControlTheme::create(QQmlEngine*, QJSEngine*)
{
    return new ControlTheme(); // owned by the engine
}

// Looks the theme up on each call rather than keeping a reference, so getters follow a theme
// switch at once. The controller must still exist, since the QPointer becomes null when it is
// destroyed.
const ThemeData& ControlTheme::t() const
{
    return *_theme->current();
}

QColor ControlTheme::buttonBackground(int kind, bool enabled) const
{
    // The kit:: prefix is required: inside the class the member of the same name hides the free
    // function. The other forwarding methods need it for the same reason.
    return kit::buttonBackground(t(), kindArg(kind), enabled);
}

QColor ControlTheme::buttonForeground(int kind, bool enabled) const
{
    return kit::buttonForeground(t(), kindArg(kind), enabled);
}

QColor ControlTheme::buttonOverlay(int kind, bool hovered, bool pressed) const
{
    return kit::buttonOverlay(t(), kindArg(kind), hovered, pressed);
}

QColor ControlTheme::inputBorderColor(bool focused, bool error) const
{
    return kit::inputBorderColor(t(), focused, error);
}

qreal ControlTheme::inputBorderWidth(bool focused, bool error) const
{
    return kit::inputBorderWidth(t(), focused, error);
}

QColor ControlTheme::scrollbarThumb(bool hovered, bool pressed) const
{
    return kit::scrollbarThumb(t(), hovered, pressed);
}

QColor ControlTheme::checkboxBorder(bool enabled) const
{
    return kit::checkboxBorder(t(), enabled);
}

QColor ControlTheme::switchTrack(bool checked, bool enabled) const
{
    return kit::switchTrack(t(), checked, enabled);
}

QColor ControlTheme::switchTrackBorder(bool checked, bool enabled) const
{
    return kit::switchTrackBorder(t(), checked, enabled);
}

// Optional theme colours get a scheme colour as fallback first, because several roles below reuse
// surface and line. Colours set without a group apply to the active, inactive and disabled groups
// alike.
QPalette themePalette(const ThemeData& theme)
{
    const ColorScheme& s = theme.scheme;
    const QColor surface = theme.dialog.color.isValid() ? theme.dialog.color : s.surface;
    const QColor line = theme.dividerColor.isValid() ? theme.dividerColor : s.outlineVariant;
    QPalette palette;
    palette.setColor(QPalette::Window, surface);
    palette.setColor(QPalette::WindowText, s.onSurface);
    palette.setColor(QPalette::Base, theme.input.fill.isValid() ? theme.input.fill : surface);
    // AlternateBase, Midlight and Mid are the surface moved 4, 8 and 20 % towards the text colour,
    // so they darken a light theme and lighten a dark one.
    palette.setColor(QPalette::AlternateBase, blend(surface, s.onSurface, 0.04));
    palette.setColor(QPalette::Text, s.onSurface);
    palette.setColor(
        QPalette::PlaceholderText, theme.input.hintColor.isValid() ? theme.input.hintColor : s.onSurfaceVariant);
    palette.setColor(QPalette::Button, s.outline.isValid() ? s.outline : line);
    palette.setColor(QPalette::ButtonText, s.onSurface);
    palette.setColor(QPalette::BrightText, s.onPrimary);
    palette.setColor(QPalette::Light, surface);
    palette.setColor(QPalette::Midlight, blend(surface, s.onSurface, 0.08));
    palette.setColor(QPalette::Mid, blend(surface, s.onSurface, 0.2));
    palette.setColor(QPalette::Dark, theme.isDark() ? s.outline : line);
    palette.setColor(QPalette::Shadow, Qt::black);
    palette.setColor(QPalette::Highlight, s.primary);
    // Text on a row that the highlight only tints, as Qt's dialogs draw their current row.
    palette.setColor(QPalette::HighlightedText, s.onSurface);
    palette.setColor(QPalette::Link, s.primary);
    palette.setColor(QPalette::LinkVisited, s.primary);
    palette.setColor(QPalette::ToolTipBase, theme.tooltip.background);
    palette.setColor(QPalette::ToolTipText, theme.tooltip.text);
    // Must follow the calls above, which also write the disabled group and would overwrite these
    // colours.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabledText(theme));
    palette.setColor(QPalette::Disabled, QPalette::Base, disabledFill(theme));
    return palette;
}

QColor ControlTheme::switchThumb(bool checked, bool enabled) const
{
    return kit::switchThumb(t(), checked, enabled);
}

} // namespace tavelo::kit
