#pragma once

#include "theme/theme_controller.h"

#include <QColor>
#include <QObject>
#include <QString>

#include <array>
#include <memory>

namespace tavelo::shell {

// The accent of a shell section by its position in the section order, for a brightness; positions above 4 take
// the settings section's grey.
QColor sectionAccent(int position, kit::Brightness brightness);
// The accent as the theme's accent text: "#" and the 32-bit ARGB value in lower-case hexadecimal ("#ff65aecf").
QString sectionAccentText(int position, kit::Brightness brightness);
// The section's theme: AppTheme::of for the brightness with the section's accent. Canvas, chrome, card, text
// and border colours are those of the global theme; only what follows from the accent differs.
std::shared_ptr<const kit::ThemeData> sectionThemeData(int position, kit::Brightness brightness);

// One theme object per section, following the brightness of the global theme. A page receives its section's
// object as `theme` and passes it to the kit's components, which read it like the `Theme` singleton.
class SectionThemes final : public QObject {
    Q_OBJECT
public:
    explicit SectionThemes(kit::ThemeController& global, QObject* parent = nullptr);

    // The object of a position (positions above 5 take the settings section's).
    kit::ThemeController* themeFor(int position) const;

private:
    void _follow();

    kit::ThemeController& _global;
    std::array<kit::ThemeController*, 6> _themes{}; // children of this object
};

} // namespace tavelo::shell
