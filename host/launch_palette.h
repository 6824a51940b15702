#pragma once

#include "platform/preference_store.h"

#include <QColor>
#include <QDBusConnection>
#include <QString>

#include <optional>

namespace tavelo::host {

// The three colours the host uses before the App draws: the window's background and the splash's texts.
struct LaunchPalette {
    QColor background;
    QColor primaryText;
    QColor secondaryText;

    static LaunchPalette dark();
    static LaunchPalette light();
    bool operator==(const LaunchPalette&) const = default;
};

// By the stored "themeMode": 1 light, 2 dark; anything else (missing, mistyped, another number) follows the
// system's appearance.
LaunchPalette resolveLaunchPalette(std::optional<qint64> themeMode, bool systemDark);

// The splash's status line for the stored "language" (compared whole and case-sensitively): "de", "es", "fr",
// "nl" and "pt" have their own; any other value or none gives "Starting up…".
QString launchStatusText(const std::optional<QString>& language);

// What the splash says while start-up waits for the system keyring: a still line in place of the status, and under
// it how to go on. By the stored "language", as launchStatusText.
struct KeyringWaitText {
    QString status;
    QString hint;
};
KeyringWaitText launchKeyringWaitText(const std::optional<QString>& language);

// The settings portal's "color-scheme" read at once: true for prefer-dark (1), false for anything else; none when
// there is no bus or no answer within timeoutMs.
std::optional<bool> readPortalPrefersDark(const QDBusConnection& bus, int timeoutMs);

// How long the splash waits for the portal before it takes the light palette.
inline constexpr int kPortalReadLimitMs = 300;

// Whether the desktop asks for a dark appearance, from the same source as the App: the settings portal's colour
// scheme on the session bus (light when it does not answer within kPortalReadLimitMs).
bool systemPrefersDark();

// The host's launch palette, resolved from the preferences at its first use and fixed for the process.
const LaunchPalette& launchPalette(const PreferenceStore& prefs);

} // namespace tavelo::host
