#pragma once

// A saved installer: its format, the command a user may copy to install it, and the folder it lies in.

#include "app_update/domain/install_context.h"

#include <QString>

#include <optional>

namespace tavelo::kit {

enum class SavedFileFormat { msix, exe, msi, zip, pkg, dmg, deb, rpm, appImage, other };

// The format by the extension of the path's last component ("/" and "\" both separate), case ignored.
SavedFileFormat savedFileFormatOf(const QString& path);

// The text as one word to a POSIX shell: between single quotes, each inner quote written as '\''.
QString shellQuote(const QString& text);

// A command that installs the saved file, for the user to copy into a terminal (it is never run here); none for
// formats without one.
std::optional<QString> installCommandFor(const QString& path, const InstallContext& context);

// The name of the folder that holds the file; the whole path when it has fewer than two components.
QString updateFolderName(const QString& path);

} // namespace tavelo::kit
