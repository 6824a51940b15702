#include "theme/kit_style.h"

#include "theme/control_theme.h"
#include "theme/theme_controller.h"

#include <QGuiApplication>
#include <QQuickStyle>

namespace tavelo::kit {

void useKitStyle()
{
    QQuickStyle::setStyle(kKitStyle);
    // What Qt draws from the palette follows the theme too, from now on and at every change of theme or accent.
    static bool following = false;
    if (following || !qGuiApp)
        return;
    following = true;
    ThemeController* theme = ThemeController::instance();
    const auto apply = [theme] { QGuiApplication::setPalette(themePalette(*theme->current())); };
    apply();
    QObject::connect(theme, &ThemeController::themeChanged, qGuiApp, apply);
}

} // namespace tavelo::kit
