/*
 * Describes the running copy as plain data and derives the update rules from it. current() fills a
 * context with the environment, the executable path and a file probe, and kind() reduces these to
 * one install kind. The other rules build on that kind or on the system name alone. Nothing is
 * cached: asking again evaluates the probes again, so an answer can change with the file system.
 */
#include "app_update/domain/install_context.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcessEnvironment>

namespace tavelo::kit {

namespace {

const QString kLinux = QStringLiteral("linux");
const QString kMacos = QStringLiteral("macos");

// The kernel's link names the running file even before a QCoreApplication exists. Qt's own lookup
// is the fallback and needs that instance, so the result is empty when neither source answers.
QString runningExecutable()
{
    const QString link = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    if (!link.isEmpty())
        return link;
    return QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
}

} // namespace

std::optional<QString> architectureOf()
{
#if defined(__x86_64__) || defined(_M_X64)
    return QStringLiteral("x64");
#elif defined(__aarch64__) || defined(_M_ARM64)
    return QStringLiteral("arm64");
#else
    return std::nullopt;
#endif
}

InstallContext InstallContext::current()
{
    InstallContext context;
    context.operatingSystem = kLinux;
    context.architecture = architectureOf();
    context.executablePath = runningExecutable();
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Copies the variables into a plain map, so the context is a snapshot that later environment
    // changes do not reach.
    for (const QString& name : env.keys())
        context.environment.insert(name, env.value(name));
    context.fileExists = [](const QString& path) { return QFileInfo::exists(path); };
    return context;
}

// The first matching sign wins, so the order of the tests matters: an AppImage started on a
// machine that also has the Debian package is still linuxAppImage. Variables holding only spaces
// count as unset.
InstallKind InstallContext::kind() const
{
    if (operatingSystem == kMacos)
        return InstallKind::macosApp;
    if (operatingSystem != kLinux)
        return InstallKind::unknown;
    if (_hasVariable(QStringLiteral("FLATPAK_ID")) || _exists(QStringLiteral("/.flatpak-info")))
        return InstallKind::linuxFlatpak;
    if (_hasVariable(QStringLiteral("APPIMAGE")))
        return InstallKind::linuxAppImage;
    if (_exists(QString::fromLatin1(kDebPackageListFile)))
        return InstallKind::linuxDeb;
    // Both signs are needed: a copy in /opt on a machine with rpm ends up as linuxUnpackaged.
    if (executablePath.startsWith(QLatin1String("/usr/")) && _exists(QStringLiteral("/usr/bin/rpm")))
        return InstallKind::linuxRpm;
    return InstallKind::linuxUnpackaged;
}

bool InstallContext::updatesManagedBySystem() const
{
    return kind() == InstallKind::linuxFlatpak;
}

// Flatpak and unknown copies fall to the default and prefer nothing. With both dpkg and rpm
// present, an unpackaged copy gets linux_deb, linux_rpm, linux_appimage.
QStringList InstallContext::defaultKeyPreference() const
{
    const QString deb = QStringLiteral("linux_deb");
    const QString rpm = QStringLiteral("linux_rpm");
    const QString appImage = QStringLiteral("linux_appimage");
    switch (kind()) {
    case InstallKind::macosApp:
        return {QStringLiteral("macos_pkg"), QStringLiteral("macos")};
    case InstallKind::linuxDeb:
        return {deb, appImage};
    case InstallKind::linuxRpm:
        return {rpm, appImage};
    case InstallKind::linuxAppImage:
        return {appImage};
    case InstallKind::linuxUnpackaged: {
        QStringList keys;
        if (_exists(QStringLiteral("/usr/bin/dpkg")))
            keys << deb;
        if (_exists(QStringLiteral("/usr/bin/rpm")))
            keys << rpm;
        keys << appImage;
        return keys;
    }
    default:
        return {};
    }
}

// Depends on the system and not on the install kind, so a Debian copy still lists the rpm key.
QStringList InstallContext::platformDownloadKeys() const
{
    if (operatingSystem == kMacos)
        return {QStringLiteral("macos_pkg"), QStringLiteral("macos")};
    if (operatingSystem == kLinux)
        return {QStringLiteral("linux_deb"), QStringLiteral("linux_rpm"), QStringLiteral("linux_appimage")};
    return {};
}

} // namespace tavelo::kit
