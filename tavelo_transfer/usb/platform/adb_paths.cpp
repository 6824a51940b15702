/*
 * Works out where the ADB host key belongs by trying the environment, then the account's home
 * folder, then the temporary folder. The choice is plain string building on values passed in and
 * creates no folder; only accountHome asks the system.
 */
#include "adb_paths.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace tavelo::usb::adb_paths {

namespace {

const QString kAppFolder = QStringLiteral("tavelo-transfer");
const QString kKeyFolder = QStringLiteral("adb");

// POSIX join: one "/" between the parts.
QString join(QString base, const QString& part)
{
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base + part;
}

QString underDataHome(const QString& dataHome)
{
    return join(join(dataHome, kAppFolder), kKeyFolder);
}

QString dataHomeOf(const QString& home)
{
    return join(join(home, QStringLiteral(".local")), QStringLiteral("share"));
}

} // namespace

std::optional<QString> adbKeyDirectory(const QProcessEnvironment& environment)
{
    const QString home = environment.value(QStringLiteral("HOME"));
    // HOME is needed even when XDG_DATA_HOME is set: without it the answer is none, and
    // keyDirectoryFor goes on to the account's home.
    if (home.isEmpty())
        return std::nullopt;
    const QString dataHome = environment.value(QStringLiteral("XDG_DATA_HOME"));
    return underDataHome(dataHome.startsWith(QLatin1Char('/')) ? dataHome : dataHomeOf(home));
}

QString keyDirectoryFor(const QProcessEnvironment& environment, const std::optional<QString>& accountHome,
    const QString& tempFolder, uint userId)
{
    if (auto fromEnvironment = adbKeyDirectory(environment))
        return *fromEnvironment;
    if (accountHome && !accountHome->isEmpty())
        return underDataHome(dataHomeOf(*accountHome));
    // The user id keeps users apart in a shared folder: "/tmp" and 1000 give
    // "/tmp/tavelo-transfer-1000/adb".
    return join(join(tempFolder, QStringLiteral("tavelo-transfer-%1").arg(userId)), kKeyFolder);
}

std::optional<QString> accountHome()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it knows no limit, hence the fallback size.
    std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r returns 0 even when there is no entry and then leaves found null, so both are
    // checked. The path points into buffer and must be copied before returning.
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir
        || found->pw_dir[0] == '\0')
        return std::nullopt;
    return QString::fromLocal8Bit(found->pw_dir);
}

} // namespace tavelo::usb::adb_paths
