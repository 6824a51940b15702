#pragma once

#include <QString>

namespace tavelo {

// What start-up needs to know about the machine and the user's folders. Empty texts mean "not available".
struct HostEnvironment {
    QString hostName;
    QString downloadsDir;
    QString documentsDir;
    QString appDataDir;

    // Read from the running system (host name, XDG user folders, the application data folder).
    static HostEnvironment system();
};

} // namespace tavelo
