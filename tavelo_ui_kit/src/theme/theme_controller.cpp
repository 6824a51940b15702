/*
 * Holds the theme in force and rebuilds it whenever the mode, accent, factory or desktop
 * preference changes. Each of those paths ends in rebuild(), which asks the factory for a theme
 * and replaces the current one only if the result differs, then emits themeChanged. The colour and
 * style getters compute their answers from the held theme on each call, so they rely on it never
 * being null. Enum arguments arrive as integers and are range-checked before use.
 */
#include "theme/theme_controller.h"

#include "theme/accent_palette.h"
#include "theme/app_theme.h"
#include "theme/component_style.h"
#include "theme/system_appearance.h"
#include "theme/theme_accessors.h"

#include "tavelo_ui_kit_log.h"

#include <QCoreApplication>
#include <QJSEngine>

namespace tavelo::kit {

namespace {

std::shared_ptr<const ThemeData> kitTheme(Brightness brightness, const QString& accent)
{
    return std::make_shared<const ThemeData>(AccentPalette::applyTo(AppTheme::base(brightness), accent));
}

// Accepts 0 to count - 1, so with count 3 a value of 2 is cast and 3 gives the fallback. The count
// is written out at each call and must grow with its enum, whose values have to run from 0 without
// gaps.
template <typename E> E enumArg(int value, int count, E fallback)
{
    return value >= 0 && value < count ? static_cast<E>(value) : fallback;
}

AppCardSurface::Value surfaceArg(int v)
{
    return enumArg(v, 3, AppCardSurface::Surface);
}

AppCardEmphasis::Value emphasisArg(int v)
{
    return enumArg(v, 3, AppCardEmphasis::Standard);
}

} // namespace

// Any index other than 1 or 2, negative ones included, means system, so an unknown stored number
// still yields a usable mode.
ThemeMode themeModeFromIndex(qint64 index)
{
    switch (index) {
    case 1:
        return ThemeMode::light;
    case 2:
        return ThemeMode::dark;
    default:
        return ThemeMode::system;
    }
}

ThemeController::ThemeController(ThemeFactory factory, QString accent, QObject* parent)
    : QObject(parent)
    , _factory(factory ? std::move(factory) : ThemeFactory(&kitTheme))
    , _accent(std::move(accent))
{
    _theme = _factory(effectiveBrightness(), _accent);
    // The getters dereference _theme unchecked, so a factory that returns null at construction is
    // covered by the kit's own theme. The factory itself stays in place for later rebuilds.
    if (!_theme) {
        _theme = kitTheme(effectiveBrightness(), _accent);
    }
}

ThemeController::~ThemeController() = default;

ThemeController* ThemeController::instance()
{
    // The application object owns the controller. The QPointer clears itself when the controller
    // is destroyed, so a later call makes a new one instead of returning a dangling pointer.
    static QPointer<ThemeController> global;
    if (!global) {
        global = new ThemeController({}, defaultKitAccent(), QCoreApplication::instance());
        // The appearance is a child of the controller and dies with it. It reports light at first;
        // a dark answer from the portal arrives later and triggers a rebuild.
        global->setSystemAppearance(new PortalSystemAppearance(QDBusConnection::sessionBus(), global));
    }
    return global;
}

ThemeController* ThemeController::create(QQmlEngine*, QJSEngine*)
{
    ThemeController* controller = instance();
    // QML would otherwise take ownership of the object this factory function returns and delete it
    // with the engine, although C++ code shares the same instance.
    QJSEngine::setObjectOwnership(controller, QJSEngine::CppOwnership);
    return controller;
}

void ThemeController::setFactory(ThemeFactory factory)
{
    _factory = factory ? std::move(factory) : ThemeFactory(&kitTheme);
    rebuild();
}

void ThemeController::setSystemAppearance(SystemAppearance* appearance)
{
    // Without this, the previous appearance would go on triggering rebuilds after being replaced.
    disconnect(_appearanceConnection);
    _appearance = appearance;
    // Null is allowed: system mode then resolves to light. This method does not take ownership of
    // the appearance it is given.
    if (appearance) {
        _appearanceConnection = connect(appearance, &SystemAppearance::changed, this, &ThemeController::rebuild);
    }
    rebuild();
}

void ThemeController::setMode(ThemeMode mode)
{
    if (mode == _mode) {
        return;
    }
    _mode = mode;
    // Listeners to modeChanged still see the old theme, because the rebuild follows. themeChanged
    // may not come at all: going from system to dark on a dark desktop changes the mode but
    // normally yields an equal theme.
    Q_EMIT modeChanged();
    rebuild();
}

void ThemeController::setAccent(const QString& accent)
{
    if (accent == _accent) {
        return;
    }
    _accent = accent;
    Q_EMIT accentChanged();
    // As with the mode, accentChanged goes out before the new theme is in place.
    rebuild();
}

Brightness ThemeController::effectiveBrightness() const
{
    switch (_mode) {
    case ThemeMode::light:
        return Brightness::light;
    case ThemeMode::dark:
        return Brightness::dark;
    case ThemeMode::system:
        break;
    }
    // The desktop preference counts only in system mode; with a fixed mode, a change of it still
    // causes a rebuild, but the brightness stays the same.
    return _appearance && _appearance->prefersDark() ? Brightness::dark : Brightness::light;
}

void ThemeController::rebuild()
{
    std::shared_ptr<const ThemeData> next = _factory(effectiveBrightness(), _accent);
    if (!next) {
        qCWarning(lcTaveloUiKit) << "[theme] the theme factory gave no theme; the current one stays";
        return;
    }
    // The pointer test is a shortcut for a factory that hands back the same object; the comparison
    // by value stops an equal theme from raising the revision and notifying listeners.
    if (next == _theme || *next == *_theme) {
        return;
    }
    _theme = std::move(next);
    // The theme and revision are both updated before the signal, so slots read the new state.
    ++_revision;
    Q_EMIT themeChanged();
}

QColor ThemeController::textPrimary() const
{
    return ThemeColorExtension::textPrimary(*_theme);
}
QColor ThemeController::textSecondary() const
{
    return ThemeColorExtension::textSecondary(*_theme);
}
QColor ThemeController::textHint() const
{
    return ThemeColorExtension::textHint(*_theme);
}
QColor ThemeController::borderColor() const
{
    return ThemeColorExtension::borderColor(*_theme);
}
QColor ThemeController::borderColorStrong() const
{
    return ThemeColorExtension::borderColorStrong(*_theme);
}
QColor ThemeController::primaryColor() const
{
    return ThemeColorExtension::primaryColor(*_theme);
}
QColor ThemeController::onPrimaryColor() const
{
    return ThemeColorExtension::onPrimaryColor(*_theme);
}
QColor ThemeController::hoverOverlay() const
{
    return ThemeColorExtension::hoverOverlay(*_theme);
}
QColor ThemeController::pressOverlay() const
{
    return AppColors::pressOverlay(isDark());
}
QColor ThemeController::selectedOverlay() const
{
    return AppColors::selectedOverlay(isDark());
}
QColor ThemeController::statusInfo() const
{
    return StatusColorExtension::statusInfo(*_theme);
}
QColor ThemeController::statusSuccess() const
{
    return StatusColorExtension::statusSuccess(*_theme);
}
QColor ThemeController::statusWarning() const
{
    return StatusColorExtension::statusWarning(*_theme);
}
QColor ThemeController::statusError() const
{
    return StatusColorExtension::statusError(*_theme);
}
QColor ThemeController::pageBackground() const
{
    return _theme->scaffoldBackground;
}
QColor ThemeController::surfaceColor() const
{
    return _theme->card.color;
}
QColor ThemeController::chromeColor() const
{
    return KitPalette::of(isDark()).chrome;
}
QColor ThemeController::dividerColor() const
{
    return _theme->dividerColor;
}
QColor ThemeController::iconColor() const
{
    // A theme may leave its icon colour unset, which shows as an invalid QColor; a fixed grey then
    // stands in, the same in both brightnesses.
    return _theme->iconColor.isValid() ? _theme->iconColor : QColor(0x9AA0A9);
}
QColor ThemeController::errorColor() const
{
    return _theme->scheme.error;
}

QColor ThemeController::cardBackground(int surface, int emphasis, bool selected) const
{
    // The outlined flag is fixed to false here, so the background is that of a card without the
    // outline option.
    return cardStyle(*_theme, surfaceArg(surface), emphasisArg(emphasis), selected, false).background;
}

qreal ThemeController::cardBorderWidth(bool selected, bool outlined) const
{
    // Surface and emphasis are held at fixed values, so for a given theme the width varies only
    // with the two flags. cardBorderColor uses the same values, which keeps width and colour from
    // one style.
    return cardStyle(*_theme, AppCardSurface::Surface, AppCardEmphasis::Standard, selected, outlined).borderWidth;
}

QColor ThemeController::cardBorderColor(bool selected, bool outlined) const
{
    return cardStyle(*_theme, AppCardSurface::Surface, AppCardEmphasis::Standard, selected, outlined).borderColor;
}

qreal ThemeController::cardDefaultInset(int emphasis) const
{
    // The kit:: prefix is required: inside the class the plain name finds this member, which hides
    // the free function. The same holds for the forwarding methods below.
    return kit::cardDefaultInset(emphasisArg(emphasis));
}

bool ThemeController::optionGroupIsSegmented(int layout, int optionCount) const
{
    return kit::optionGroupIsSegmented(enumArg(layout, 3, AppOptionLayout::Auto), optionCount);
}

QColor ThemeController::optionBackground(bool selected, bool hovered) const
{
    return kit::optionBackground(*_theme, selected, hovered);
}

QColor ThemeController::optionForeground(bool selected) const
{
    return kit::optionForeground(*_theme, selected);
}

QColor ThemeController::interactionOverlay(bool hovered, bool pressed) const
{
    return kit::interactionOverlay(*_theme, hovered, pressed);
}

QColor ThemeController::alertToneColor(int tone) const
{
    return kit::alertToneColor(*_theme, enumArg(tone, 4, AppAlertTone::Info));
}

QColor ThemeController::badgeForeground(int tone) const
{
    return kit::badgeForeground(*_theme, enumArg(tone, 5, AppBadgeTone::Neutral));
}

QColor ThemeController::badgeBackground(int tone) const
{
    return kit::badgeBackground(*_theme, enumArg(tone, 5, AppBadgeTone::Neutral));
}

} // namespace tavelo::kit
