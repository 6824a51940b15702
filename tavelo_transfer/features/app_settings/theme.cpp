/*
 * Turns the kit's base theme into the application's look and supplies it to the running interface.
 * build applies the accent first, then lays fixed tones, chosen by the result's brightness, over
 * the colour scheme and the component styles. of puts a process-wide cache in front of build, and
 * installAppTheme makes the theme controller fetch its themes through that cache.
 * TransferThemeContext looks up the same tones for a finished theme, and TransferThemeTones
 * republishes them to QML when the controller announces a change.
 */
#include "features/app_settings/theme.h"

#include "platform/preference_store.h"
#include "theme/accent_palette.h"
#include "theme/app_theme.h"

#include <QMutex>
#include <QMutexLocker>

#include <map>
#include <utility>

namespace tavelo {

namespace {

using kit::Brightness;
using kit::ThemeData;
using kit::withOpacity;

// The application's fixed colours by brightness.
struct Tones {
    // tones() fills these by position, so a new colour or a changed order here must be matched in
    // both of its initialisers.
    QColor canvas, chrome, card, textSecondary, border;
};

// Both sets are function-local statics, made on the first call and alive until the process ends,
// so build can hold the result by reference.
const Tones& tones(bool dark)
{
    // QColor ignores the alpha bits of a plain 0xRRGGBB number, so these colours are fully opaque.
    static const Tones light{QColor(0xF7F8FA), QColor(0xF0F1F3), QColor(0xFFFFFF), QColor(0x5C6370), QColor(0xD8DAE0)};
    static const Tones darkTones{
        QColor(0x1E2126), QColor(0x191B1F), QColor(0x2B2F36), QColor(0x9AA0A9), QColor(0x3A3F47)};
    return dark ? darkTones : light;
}

const QColor kErrorRed{0xEF4444};

kit::TextStyle titleStyle(const QColor& color)
{
    return {.size = 16, .weight = 600, .letterSpacing = 0, .lineHeight = 1.2, .color = color};
}

} // namespace

ThemeData AppTheme::build(const ThemeData& base, const QString& accent)
{
    // The accent goes in first because primary, onPrimary and onSurface are read from its result
    // below; base itself stays unchanged.
    ThemeData t = kit::AccentPalette::applyTo(base, accent);
    const bool dark = t.isDark();
    const Tones& c = tones(dark);
    kit::ColorScheme& s = t.scheme;
    const QColor primary = s.primary;
    const QColor onPrimary = s.onPrimary;
    const QColor onSurface = s.onSurface;
    const QColor fieldFill = withOpacity(onSurface, dark ? 0.08 : 0.06);

    s.onSurfaceVariant = c.textSecondary;
    s.outline = c.textSecondary;
    s.outlineVariant = c.border;
    s.onSecondary = onPrimary;
    s.tertiary = primary;
    s.onTertiary = onPrimary;
    // Five container levels share three tones: the two lowest look like the canvas, the next two
    // like a card, and the highest takes the border colour.
    s.surfaceContainerLowest = c.canvas;
    s.surfaceContainerLow = c.canvas;
    s.surfaceContainer = c.card;
    s.surfaceContainerHigh = c.card;
    s.surfaceContainerHighest = c.border;
    s.surfaceTint = Qt::transparent;

    t.dividerColor = c.border;
    t.iconSize = 18;
    t.iconColor = c.textSecondary;
    t.appBar.color = c.canvas;
    t.appBar.foreground = onSurface;
    t.appBar.elevation = 0;
    t.appBarTitle = titleStyle(onSurface);
    t.card.margin = QMarginsF(16, 6, 16, 6);

    t.listTile.radius = 4;
    t.listTile.iconColor = c.textSecondary;
    t.listTile.textColor = onSurface;
    t.listTile.selectedColor = onSurface;
    t.listTile.selectedBackground = fieldFill;
    t.listTile.contentPadding = QMarginsF(16, 4, 16, 4);

    t.flatButton.foreground = onSurface;
    t.flatButton.disabledForeground = withOpacity(onSurface, 0.38);

    t.tabBar = {.label = onSurface, .unselectedLabel = c.textSecondary, .indicator = primary, .divider = c.border};

    t.chip.selectedColor = primary;
    t.chip.checkmarkColor = onPrimary;
    t.chip.radius = 4;
    t.chip.selectedLabelColor = onPrimary;
    t.chip.labelSize = 12;
    t.chip.labelWeight = 500;

    // The reset drops whatever the base theme set for inputs, so a member not assigned below has
    // InputStyle's own default and not the base's value.
    kit::InputStyle& in = t.input;
    in = kit::InputStyle{};
    in.fill = fieldFill;
    in.labelColor = c.textSecondary;
    in.hintColor = c.textSecondary;
    in.floatingLabelColor = c.textSecondary;
    in.helperColor = c.textSecondary;
    in.errorTextColor = kErrorRed;
    in.affixIconColor = c.textSecondary;
    in.labelSize = 13;
    in.hintSize = 13;
    in.errorSize = 12;
    in.contentPadding = QMarginsF(12, 10, 12, 10);
    in.dense = true;
    in.floatingLabel = true;
    in.underline = true;
    in.radius = 4;
    in.focusedBorder = primary;
    in.focusedBorderWidth = 1.5;
    in.errorBorder = kErrorRed;
    in.errorBorderWidth = 1.0;
    in.focusedErrorBorderWidth = 1.5;

    t.dialogTitle = titleStyle(onSurface);
    // Assigning a whole aggregate also resets the members it does not name, unlike the
    // field-by-field changes to appBar or chip, which keep the rest of the base.
    t.menu = {.color = c.card, .radius = 4, .elevation = 4};

    t.segmentedButton = {.selectedBackground = primary,
        .selectedForeground = onPrimary,
        .foreground = onSurface,
        .border = c.border,
        .borderWidth = 1,
        .radius = 4};
    t.switchTrackOutlineOff = withOpacity(c.textSecondary, 0.6);
    t.checkboxBorder = c.textSecondary;
    t.checkboxBorderWidth = 1.5;

    t.scrollbar.thumbDragged = withOpacity(c.textSecondary, 0.8);
    t.scrollbar.thumbHovered = withOpacity(c.textSecondary, 0.6);
    t.scrollbar.thumbIdle = withOpacity(c.textSecondary, 0.35);

    // The snack bar is dark in both brightnesses, so its text is light in both.
    const QColor snackText = dark ? QColor(0xDFE1E5) : QColor(Qt::white);
    t.snackBar
        = {.background = dark ? QColor(0x3A3F47) : QColor(0x1E1F22), .actionText = snackText, .contentText = snackText};

    t.progressColor = primary;
    t.progressLinearTrack = c.border;
    t.progressCircularTrack = Qt::transparent;
    t.badgeBackground = primary;
    t.badgeText = onPrimary;
    t.cursorColor = primary;
    t.selectionColor = withOpacity(primary, 0.3);
    t.selectionHandleColor = primary;
    return t;
}

// The lock is held while building, so threads asking for the same key at once get one shared
// object. build must not call back into of, because this mutex is not recursive and would
// deadlock. The key is the literal accent text: "#f5cf3f" and "#F5CF3F" make two entries.
std::shared_ptr<const ThemeData> AppTheme::of(Brightness brightness, const QString& accent)
{
    // Filled lazily, never cleared: two global themes plus the section accents, in two brightnesses.
    static QMutex mutex;
    static std::map<std::pair<Brightness, QString>, std::shared_ptr<const ThemeData>> cache;
    QMutexLocker lock(&mutex);
    auto key = std::make_pair(brightness, accent);
    auto it = cache.find(key);
    if (it == cache.end()) {
        auto theme = std::make_shared<const ThemeData>(build(kit::AppTheme::base(brightness), accent));
        it = cache.emplace(std::move(key), std::move(theme)).first;
    }
    return it->second;
}

// The tone depends on brightness alone; themes that differ just in accent give the same colour
// here and in the two methods below.
QColor TransferThemeContext::canvasTone(const ThemeData& theme)
{
    return tones(theme.isDark()).canvas;
}

QColor TransferThemeContext::chromeTone(const ThemeData& theme)
{
    return tones(theme.isDark()).chrome;
}

QColor TransferThemeContext::cardTone(const ThemeData& theme)
{
    return tones(theme.isDark()).card;
}

// Slightly stronger than the fill build gives selected list tiles, which uses 0.08 in dark and
// 0.06 in light.
QColor TransferThemeContext::selectedWash(const ThemeData& theme)
{
    return withOpacity(theme.scheme.onSurface, theme.isDark() ? 0.10 : 0.07);
}

kit::ThemeMode readThemeMode(const PreferenceStore& store)
{
    return kit::themeModeFromIndex(store.getInt(QStringLiteral("themeMode")).value_or(0));
}

void installAppTheme(kit::ThemeController& controller)
{
    controller.setAccent(AppTheme::defaultAccent());
    controller.setFactory(
        [](Brightness brightness, const QString& accent) { return AppTheme::of(brightness, accent); });
}

// Needs a controller that already has a theme, since the getters dereference _theme unchecked. The
// new theme is stored before changed() is emitted, so QML bindings that re-read the getters see
// the new tones.
TransferThemeTones::TransferThemeTones(kit::ThemeController* controller, QObject* parent)
    : QObject(parent)
    , _theme(controller->current())
{
    connect(controller, &kit::ThemeController::themeChanged, this, [this, controller] {
        _theme = controller->current();
        Q_EMIT changed();
    });
}

} // namespace tavelo
