#pragma once

#include <QList>
#include <QMutex>
#include <QStringList>

#include <functional>

namespace tavelo {

// The process-wide licence registry that the kit's licence viewer reads:
//
//     LicenseRegistry::instance().addCollector([] { return QList<LicenseEntry>{...}; });
//     const QList<LicenseEntry> all = LicenseRegistry::instance().collect();   // any thread
//
// Collectors are added at start-up and run, in the order they were added, only when the registry is read;
// reading may happen on a worker thread, so a collector touches nothing of the GUI thread.

// One paragraph of a licence text: its text and its indent level (kCentred, or 0, 1, 2, ... the nesting depth).
struct LicenseParagraph {
    static constexpr int kCentred = -1;
    QString text;
    int indent = 0;
    bool operator==(const LicenseParagraph&) const = default;
};

// One licence: the packages it covers (the first one names it) and its paragraphs.
struct LicenseEntry {
    QStringList packages;
    QList<LicenseParagraph> paragraphs;
    bool operator==(const LicenseEntry&) const = default;
};

class LicenseRegistry {
public:
    using Collector = std::function<QList<LicenseEntry>()>;

    static LicenseRegistry& instance();

    void addCollector(Collector collector);
    // Runs every collector and returns their entries in order.
    QList<LicenseEntry> collect() const;

private:
    mutable QMutex _mutex;
    QList<Collector> _collectors;
};

// Reads the licence file of the native core and the platform's components: pieces separated by a line of 80
// "=" characters; the piece before the first separator is ignored, then header and body alternate. A header's
// "USED-BY: " lines name the packages (comma-separated, each cut at its first "@"); a pair without packages or
// with an empty body gives no entry. The body's paragraphs are licenceParagraphs of it.
QList<LicenseEntry> parseThirdPartyLicenses(const QString& text);

// A plain licence text as paragraphs: blank lines separate them. The lines of a paragraph, hard-wrapped in the
// file, are joined with single blanks, except that a list item (a line beginning "-", "*", "•", "1.", "(a)", "a)"
// and the like) or a "Copyright" line starts a line of its own. A paragraph's indent level follows its least
// indented line (0 under 2 columns, 1 under 5, 2 under 8, else 3; a tab counts 4); a short paragraph indented 12
// columns or more (a title set in the middle of the page) is centred.
QList<LicenseParagraph> licenceParagraphs(const QString& body);

// Registers the collector of the licence file at licenseFilePath (the asset
// "assets/licenses/THIRD_PARTY_LICENSES.txt"), read when the registry is read; a missing file gives no entries.
void registerNativeCoreLicenses(LicenseRegistry& registry, const QString& licenseFilePath);

} // namespace tavelo
