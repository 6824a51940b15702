/*
 * Fills the struct from Qt's lookups of host name and standard folders.
 */
#include "host_environment.h"

#include <QStandardPaths>
#include <QSysInfo>

namespace tavelo {

HostEnvironment HostEnvironment::system()
{
    HostEnvironment env;
    env.hostName = QSysInfo::machineHostName();
    env.downloadsDir = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    env.documentsDir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    env.appDataDir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Appending to an empty location would give "/tavelo-transfer", a folder at the root, instead
    // of "not available".
    if (!env.appDataDir.isEmpty())
        env.appDataDir += QStringLiteral("/tavelo-transfer");
    return env;
}

} // namespace tavelo
