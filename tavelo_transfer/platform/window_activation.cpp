#include "platform/window_activation.h"

#include <QGuiApplication>
#include <QWindow>

#include <utility>

namespace tavelo {

namespace {
QString& pendingActivationToken()
{
    static QString token;
    return token;
}
} // namespace

void offerActivationToken(const QString& token)
{
    if (!token.isEmpty())
        pendingActivationToken() = token;
}

QStringList bringWindowForward(QWindow& window)
{
    QStringList done;
    const Qt::WindowStates states = window.windowStates();
    if (states & Qt::WindowMinimized) {
        // Clearing only the minimised flag keeps a maximised or full-screen window so.
        window.setWindowStates(states & ~Qt::WindowMinimized);
        done << QStringLiteral("restored from minimised");
    }
    if (!window.isVisible()) {
        window.setVisible(true);
        done << QStringLiteral("shown");
    }
    const QString token = std::exchange(pendingActivationToken(), QString());
    if (!token.isEmpty() && QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        // The Wayland platform takes the token from the environment on the next activation request, once.
        qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
        done << QStringLiteral("activation token passed");
    }
    window.raise();
    done << QStringLiteral("raised");
    window.requestActivate();
    done << QStringLiteral("activation requested");
    return done;
}

} // namespace tavelo
