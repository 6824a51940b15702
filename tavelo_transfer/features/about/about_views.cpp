/*
 * Decides which version the about page shows and offers the choice to QML. The free functions hold
 * the rules and take every input as an argument; the AboutViews methods add the start-up version,
 * the build number and the texts of the chosen language.
 */
#include "features/about/about_views.h"

#include "app_localizations.h"
#include "shell/app_version.h"

#include <QDate>
#include <QQmlEngine>

namespace tavelo::about {

QString heroVersion(bool initialized, const QString& controllerVersion, const std::optional<QString>& startupVersion)
{
    if (initialized && !controllerVersion.isEmpty())
        return controllerVersion;
    return startupVersion.value_or(QStringLiteral("unknown"));
}

QString versionRowValue(bool initialized, const QString& controllerVersion, int controllerBuild,
    const std::optional<QString>& startupVersion, const std::optional<QString>& startupBuild,
    const l10n::AppLocalizations& texts)
{
    // Being initialized is not enough: with an empty controller version the row falls through to
    // the start-up values.
    if (initialized && !controllerVersion.isEmpty())
        return texts.aboutVersionValue(controllerVersion, QString::number(controllerBuild));
    if (!startupVersion)
        return texts.commonUnknown();
    // A start-up version "1.4.0" with build "unknown" shows the translated word for unknown in the
    // build's place, not the raw marker.
    const bool noBuild = !startupBuild || startupBuild->isEmpty() || *startupBuild == u"unknown";
    return texts.aboutVersionValue(*startupVersion, noBuild ? texts.commonUnknown() : *startupBuild);
}

AboutViews* AboutViews::create(QQmlEngine* engine, QJSEngine*)
{
    // The engine becomes the parent, so the object is deleted along with it.
    return new AboutViews(engine);
}

QString AboutViews::heroVersion(bool initialized, const QString& controllerVersion) const
{
    // The about:: prefix is needed: inside the class the plain name finds this two-argument member
    // and hides the free function.
    return about::heroVersion(initialized, controllerVersion, shell::AppVersion::version());
}

QString AboutViews::versionRow(
    bool initialized, const QString& controllerVersion, int controllerBuild, const QString& language) const
{
    // The language comes in as an argument, so a QML binding that passes a language property is
    // evaluated again when that property changes.
    const auto texts = l10n::lookupAppLocalizations(language.isEmpty() ? QStringLiteral("en") : language);
    return versionRowValue(initialized, controllerVersion, controllerBuild, shell::AppVersion::version(),
        shell::AppVersion::buildNumber(), *texts);
}

int AboutViews::year() const
{
    return QDate::currentDate().year();
}

} // namespace tavelo::about
