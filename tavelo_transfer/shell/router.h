#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace tavelo::shell {

// The onboarding rule: not completed and not on "/onboarding" -> "/onboarding"; completed and on "/onboarding"
// -> "/"; otherwise no redirect.
std::optional<QString> onboardingRedirect(bool completed, const QString& path);

// The one router: "/onboarding" on its own and the six section routes inside the shell.
//   Router router([&] { return onboardingRedirect(onboarding.completed(), path); });  // read at each navigation
//   router.go("/explorer");   // location() is "/onboarding" until the onboarding is completed
//
// Every navigation, the initial one to "/" included, first maps a path that names no route to "/" and then
// follows the redirect, which reads its inputs at that moment (nothing is subscribed, so completing the
// onboarding moves nothing by itself). More than kMaxRedirects redirects in a row refuse the navigation and
// leave the location unchanged. Each new location is logged as "[Router] location: <path>" (debug level).
class Router : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString location READ location NOTIFY locationChanged)

public:
    static constexpr int kMaxRedirects = 5;
    static inline const QString kOnboarding = QStringLiteral("/onboarding");

    // The path to go to instead of the given one, or nothing.
    using Redirect = std::function<std::optional<QString>(const QString& path)>;

    explicit Router(Redirect redirect, QObject* parent = nullptr);

    const QString& location() const { return _location; }
    // Navigates; false when the redirects did not settle (the location stays).
    Q_INVOKABLE bool go(const QString& path);

    // "/onboarding" and the six section routes.
    static bool isKnownRoute(const QString& path);
    // The location a navigation to `path` ends at, or nothing when the redirects do not settle.
    std::optional<QString> resolve(const QString& path) const;

Q_SIGNALS:
    void locationChanged();

private:
    Redirect _redirect;
    QString _location;
};

} // namespace tavelo::shell
