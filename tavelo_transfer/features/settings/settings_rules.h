#pragma once

#include "shell/visibility_window.h"

#include <QDateTime>
#include <QString>

#include <optional>

class QObject;

namespace tavelo {
class SystemClipboard;
namespace lan {
class TransferService;
}
namespace shell {
class SettingsNotifier;
}
} // namespace tavelo

namespace tavelo::settings {

// The sections of the settings page, in the order of its sub-navigation.
enum class SettingsSection { general, network, security, devices, about };
inline constexpr int kSectionCount = 5;

// The text key of a section's label ("settingsGeneral", ...); a position outside the list reads as general.
QString labelKeyOf(SettingsSection section);
SettingsSection sectionAt(int position);

// A device name longer than this does not fit the discovery announcement; the name fields stop there.
inline constexpr int kMaxDeviceNameLength = 64;

// Commits a device name typed by the user: trimmed; blank does nothing (false). Otherwise, in this order: the
// setting, the running service (which announces it while discovering), then the ring's refreshLocalDevice() when a
// ring is there.
bool commitDeviceName(
    const QString& text, shell::SettingsNotifier& settings, lan::TransferService& service, QObject* ring);

// Keeps only the ASCII digits of a typed or pasted text.
QString digitsOnly(const QString& text);
// The listen port of a submitted text: 1 to 65535; nothing for an empty text, 0, a larger or an overlong number.
std::optional<int> parseListenPort(const QString& text);

// The visibility choice as shown: the window while it is open, else by the stored paired-only flag.
shell::VisibleTo visibleToChoice(bool windowOpen, bool visiblePairedOnly);
// Applies a choice of the page; the current choice does nothing (an open window is not restarted). True when the
// window was told.
bool chooseVisibleTo(shell::EveryoneWindow& window, bool visiblePairedOnly, shell::VisibleTo choice);

// The hour and minute of an instant (in its own zone) in the locale's usual form (ICU skeleton "jm"), or in 24-hour
// form ("Hm") when asked.
QString timeOfDay(const QDateTime& instant, const QString& localeName, bool use24Hour);
// Whether a locale ("de_DE.UTF-8", "en_US") writes the time of day with a 24-hour clock.
bool localeUses24Hour(const QString& localeName);
// The locale the system formats times in: LC_ALL, else LC_TIME, else LANG; "C" when none is set.
QString systemTimeLocale();

// The fingerprint as the security section shows it: all sixteen groups, or "N/A" when none is held ("N/A" or
// empty). The copy button copies the value as held.
QString fingerprintDisplay(const QString& held);
// Puts the fingerprint as held on the clipboard ("N/A" when none is held) and returns what was put there.
QString copyFingerprint(const QString& held, SystemClipboard& clipboard);

// A paired device's system as the paired-devices row names it: fixed names in every language, "Unknown" else.
QString pairedOsLabel(const QString& os);

} // namespace tavelo::settings
