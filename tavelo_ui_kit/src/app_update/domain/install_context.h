#pragma once

// How and where this copy of the application runs, and which downloads of a release suit it.
//
//   const InstallContext context = InstallContext::current();
//   if (context.updatesManagedBySystem()) ... // a Flatpak: the software centre delivers updates
//
// Everything here is a value or a pure rule; the only input is the file-existence probe that the context carries,
// so tests build a context for any system (a macOS copy, a Debian package, an AppImage) with an injected
// environment and probe.

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tavelo::kit {

enum class InstallKind {
    macosApp,
    windowsMsix,
    windowsInstaller,
    windowsPortable,
    linuxFlatpak,
    linuxAppImage,
    linuxDeb,
    linuxRpm,
    linuxUnpackaged,
    unknown,
};

// The marker file that the Debian package leaves in dpkg's database.
inline constexpr const char* kDebPackageListFile = "/var/lib/dpkg/info/tavelo-transfer.list";

struct InstallContext {
    QString operatingSystem; // "linux", "macos"
    std::optional<QString> architecture; // "x64", "arm64"
    QString executablePath; // resolved path of the running executable
    QMap<QString, QString> environment;
    std::function<bool(const QString&)> fileExists;

    // The context of the running process; never fails.
    static InstallContext current();

    InstallKind kind() const;
    // True only for a Flatpak copy, whose updates the system's software centre delivers.
    bool updatesManagedBySystem() const;
    // The download keys this copy prefers, best first.
    QStringList defaultKeyPreference() const;
    // The download keys of this operating system in the order they are offered.
    QStringList platformDownloadKeys() const;

private:
    bool _exists(const QString& path) const { return fileExists && fileExists(path); }
    bool _hasVariable(const QString& name) const { return !environment.value(name).trimmed().isEmpty(); }
};

// The processor architecture of this process: "x64", "arm64", or none for anything else.
std::optional<QString> architectureOf();

} // namespace tavelo::kit
