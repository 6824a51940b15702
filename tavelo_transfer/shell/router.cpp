/*
 * Decides which page path is current. go() and the constructor both send a path through resolve(),
 * which applies the redirect until it settles, and only then is the location stored. The signal is
 * emitted only for a real change.
 */
#include "shell/router.h"

#include "shell/nav_item.h"
#include "tavelo_shell_log.h"

namespace tavelo::shell {

std::optional<QString> onboardingRedirect(bool completed, const QString& path)
{
    const bool onOnboarding = path == Router::kOnboarding;
    if (!completed && !onOnboarding)
        return Router::kOnboarding;
    if (completed && onOnboarding)
        return QStringLiteral("/");
    return std::nullopt;
}

Router::Router(Redirect redirect, QObject* parent)
    : QObject(parent)
    , _redirect(std::move(redirect))
{
    // Calls the redirect during construction, so whatever it captures must be ready by then.
    const auto initial = resolve(QStringLiteral("/"));
    _location = initial.value_or(QStringLiteral("/"));
    qCDebug(lcTaveloShell).noquote() << "[Router] location:" << _location;
}

bool Router::isKnownRoute(const QString& path)
{
    if (path == kOnboarding)
        return true;
    for (NavItem item : kNavItems) {
        if (routeOf(item) == path)
            return true;
    }
    return false;
}

std::optional<QString> Router::resolve(const QString& path) const
{
    QString current = isKnownRoute(path) ? path : QStringLiteral("/");
    for (int redirects = 0;; ++redirects) {
        const std::optional<QString> next = _redirect ? _redirect(current) : std::nullopt;
        if (!next || *next == current)
            return current;
        // Five redirects are followed; a sixth that still points elsewhere gives up, which ends a
        // cycle such as A to B to A.
        if (redirects == kMaxRedirects)
            return std::nullopt;
        current = isKnownRoute(*next) ? *next : QStringLiteral("/");
    }
}

bool Router::go(const QString& path)
{
    const std::optional<QString> target = resolve(path);
    if (!target) {
        qCWarning(lcTaveloShell).noquote() << "[Router] too many redirects from" << path;
        return false;
    }
    // Navigating to the current location succeeds without a signal.
    if (*target != _location) {
        _location = *target;
        qCDebug(lcTaveloShell).noquote() << "[Router] location:" << _location;
        Q_EMIT locationChanged();
    }
    return true;
}

} // namespace tavelo::shell
