#pragma once

// The about page's rules, as the QML singleton `AboutViews` of Tavelo.About: which version it shows, the web site,
// the year of the rights line, the family button's labels, and opening the licence viewer and the legal pages over
// the window.
//
//   AboutViews.heroVersion(controller.initialized, controller.state.currentVersion)   // "1.4.0", or "unknown"

#include <QObject>
#include <QQuickItem>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QJSEngine;
class QQmlEngine;

namespace tavelo::l10n {
class AppLocalizations;
}

namespace tavelo::about {

// The maker's web site: none yet, so the about page offers no Website entry.
inline constexpr const char* kWebsiteUrl = "";

// The text after "v": the updater's version once it initialised (and it is not empty), else start-up's, else
// "unknown".
QString heroVersion(bool initialized, const QString& controllerVersion, const std::optional<QString>& startupVersion);
// The Version row: "<version> (Build <build>)" from the updater once it initialised with a version; else
// commonUnknown without a start-up version; else start-up's version with its build, a missing or "unknown" build
// read as commonUnknown.
QString versionRowValue(bool initialized, const QString& controllerVersion, int controllerBuild,
    const std::optional<QString>& startupVersion, const std::optional<QString>& startupBuild,
    const l10n::AppLocalizations& texts);

class AboutViews : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString websiteUrl READ websiteUrl CONSTANT)
    Q_PROPERTY(QString platformName READ platformName CONSTANT)

public:
    using QObject::QObject;
    static AboutViews* create(QQmlEngine*, QJSEngine*);

    QString websiteUrl() const { return QString::fromLatin1(kWebsiteUrl); }
    QString platformName() const { return QStringLiteral("Linux"); }

    Q_INVOKABLE QString heroVersion(bool initialized, const QString& controllerVersion) const;
    Q_INVOKABLE QString versionRow(
        bool initialized, const QString& controllerVersion, int controllerBuild, const QString& language) const;
    // The current local year.
    Q_INVOKABLE int year() const;
};

} // namespace tavelo::about
