#pragma once

#include "platform/preference_store.h"

#include <QColor>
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

// Whether the desktop asks for a dark appearance (judged by the lightness of its window colour).
bool systemPrefersDark();

// The host's launch palette, resolved from the preferences at its first use and fixed for the process.
const LaunchPalette& launchPalette(const PreferenceStore& prefs);

}  // namespace tavelo::host
