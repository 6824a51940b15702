#include "launch_palette.h"

#include <QGuiApplication>
#include <QPalette>

namespace tavelo::host {

LaunchPalette LaunchPalette::dark()
{
    return {QColor(30, 33, 38), QColor(223, 225, 229), QColor(154, 160, 169)};
}

LaunchPalette LaunchPalette::light()
{
    return {QColor(247, 248, 250), QColor(30, 31, 34), QColor(92, 99, 112)};
}

LaunchPalette resolveLaunchPalette(std::optional<qint64> themeMode, bool systemDark)
{
    if (themeMode == 1)
        return LaunchPalette::light();
    if (themeMode == 2)
        return LaunchPalette::dark();
    return systemDark ? LaunchPalette::dark() : LaunchPalette::light();
}

QString launchStatusText(const std::optional<QString>& language)
{
    const QString code = language.value_or(QStringLiteral("en"));
    if (code == QLatin1String("de"))
        return QStringLiteral("Wird gestartet…");
    if (code == QLatin1String("es"))
        return QStringLiteral("Iniciando…");
    if (code == QLatin1String("fr"))
        return QStringLiteral("Démarrage…");
    if (code == QLatin1String("nl"))
        return QStringLiteral("Wordt gestart…");
    if (code == QLatin1String("pt"))
        return QStringLiteral("A iniciar…");
    return QStringLiteral("Starting up…");
}

bool systemPrefersDark()
{
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

const LaunchPalette& launchPalette(const PreferenceStore& prefs)
{
    static const LaunchPalette palette =
        resolveLaunchPalette(prefs.getInt(QStringLiteral("themeMode")), systemPrefersDark());
    return palette;
}

}  // namespace tavelo::host
