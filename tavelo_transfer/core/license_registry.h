#pragma once

#include <QList>
#include <QStringList>

#include <functional>

namespace tavelo::shell {

// One licence shown by the licence viewer: the packages it covers and its plain text.
struct LicenseEntry {
    QStringList packages;
    QString text;
    bool operator==(const LicenseEntry&) const = default;
};

// The process-wide list of licence collectors that the licence viewer enumerates. A collector runs only when
// the list is enumerated.
class LicenseRegistry {
public:
    using Collector = std::function<QList<LicenseEntry>()>;

    static LicenseRegistry& instance();

    void addCollector(Collector collector) { _collectors.append(std::move(collector)); }
    QList<LicenseEntry> collect() const;

private:
    QList<Collector> _collectors;
};

// Reads the licence file of the native core's components: pieces separated by a line of 80 "=" characters;
// the piece before the first separator is ignored, then header and body alternate. A header's "USED-BY: "
// lines name the packages (comma-separated, each cut at its first "@"); a pair without packages or with an
// empty body gives no entry.
QList<LicenseEntry> parseThirdPartyLicenses(const QString& text);

// Registers the collector of the native core's licences, read from "assets/licenses/THIRD_PARTY_LICENSES.txt"
// of the application's assets when the registry is enumerated (a missing file gives no entries).
void registerNativeCoreLicenses(LicenseRegistry& registry, const QString& licenseFilePath);

} // namespace tavelo::shell
