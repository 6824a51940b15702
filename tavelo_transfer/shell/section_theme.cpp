/*
 * Turns a section position and a brightness into an accent colour, its text form and a theme built
 * from that text. The free functions chain: theme data is made from the text and the text from the
 * colour. SectionThemes keeps one controller per section and, on each change signal of the global
 * controller, gives them all the accent and mode for its brightness, so a page can hold the same
 * object throughout.
 */
#include "shell/section_theme.h"

#include "features/app_settings/theme.h"

#include <QQmlEngine>

#include <algorithm>

namespace tavelo::shell {

namespace {

struct AccentPair {
    QRgb dark;
    QRgb light;
};

// deviceRing, explorer, transfers, sharing, clipboard, settings.
constexpr std::array<AccentPair, 6> kAccents{{
    {0xFFD7AB77, 0xFF97664B},
    {0xFF65AECF, 0xFF2C6D86},
    {0xFFB7B979, 0xFF5C5B20},
    {0xFFD89EAF, 0xFF905067},
    {0xFFAB955F, 0xFF7B5519},
    {0xFF949DA8, 0xFF686F7B},
}};

std::size_t indexOf(int position)
{
    // Positions outside the table are clamped, not rejected: -1 gives 0 and 9 gives 5, so both
    // array lookups stay in bounds.
    return std::size_t(std::clamp(position, 0, int(kAccents.size()) - 1));
}

} // namespace

QColor sectionAccent(int position, kit::Brightness brightness)
{
    const AccentPair& pair = kAccents[indexOf(position)];
    return QColor::fromRgba(brightness == kit::Brightness::dark ? pair.dark : pair.light);
}

QString sectionAccentText(int position, kit::Brightness brightness)
{
    // The text has eight digits only because each table entry has alpha 0xFF; number() does not
    // pad, so an alpha below 0x10 would lose its leading zero.
    return QStringLiteral("#") + QString::number(sectionAccent(position, brightness).rgba(), 16);
}

std::shared_ptr<const kit::ThemeData> sectionThemeData(int position, kit::Brightness brightness)
{
    return AppTheme::of(brightness, sectionAccentText(position, brightness));
}

SectionThemes::SectionThemes(kit::ThemeController& global, QObject* parent)
    : QObject(parent)
    , _global(global)
{
    for (std::size_t i = 0; i < _themes.size(); ++i) {
        _themes[i]
            = new kit::ThemeController([](kit::Brightness b, const QString& accent) { return AppTheme::of(b, accent); },
                sectionAccentText(int(i), global.brightness()), this);
        // Handed to QML by a function call, which would otherwise give QML the ownership.
        QQmlEngine::setObjectOwnership(_themes[i], QQmlEngine::CppOwnership);
    }
    connect(&_global, &kit::ThemeController::themeChanged, this, &SectionThemes::_follow);
    // Gives the new controllers their mode at once, without waiting for a first signal.
    _follow();
}

void SectionThemes::_follow()
{
    const kit::Brightness brightness = _global.brightness();
    for (std::size_t i = 0; i < _themes.size(); ++i) {
        _themes[i]->setAccent(sectionAccentText(int(i), brightness));
        _themes[i]->setMode(brightness == kit::Brightness::dark ? kit::ThemeMode::dark : kit::ThemeMode::light);
    }
}

kit::ThemeController* SectionThemes::themeFor(int position) const
{
    return _themes[indexOf(position)];
}

} // namespace tavelo::shell
