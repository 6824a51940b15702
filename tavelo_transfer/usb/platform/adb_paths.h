#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <optional>

namespace tavelo::usb::adb_paths {

// The folder of the ADB host key under the user's data folder: $XDG_DATA_HOME/tavelo-transfer/adb when that is an
// absolute path, else $HOME/.local/share/tavelo-transfer/adb; none when HOME is missing or empty.
std::optional<QString> adbKeyDirectory(const QProcessEnvironment& environment);

// The key folder when the environment names none: under the home folder of the account (from the password
// database), so that the key never lands in a folder other users share; without any home folder, a folder of
// this user's own under the temporary folder (the native side makes it owner-only and refuses a key file that
// another user owns or can read).
QString keyDirectoryFor(const QProcessEnvironment& environment, const std::optional<QString>& accountHome,
    const QString& tempFolder, uint userId);

// The home folder of this process's user in the password database, none when it has no entry or an empty one.
std::optional<QString> accountHome();

} // namespace tavelo::usb::adb_paths
