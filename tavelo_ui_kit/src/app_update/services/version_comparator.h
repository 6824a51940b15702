#pragma once

// Orders version texts: "1.2.3" style numbers with an optional pre-release text ("1.2.3-beta.2") and build metadata
// ("+45", ignored). A leading "v" or "V" and surrounding white space are ignored; a number part that does not read
// as a decimal integer counts as 0; only the first three numbers count.
//
//   VersionComparator::shared().isNewer(QStringLiteral("1.4.0"), QStringLiteral("1.3.9")) // true

#include <QString>

namespace tavelo::kit {

enum class VersionComparison { newer, older, same };

class VersionComparator {
public:
    static const VersionComparator& shared();

    // Whether a is newer than, older than or the same as b.
    VersionComparison compare(const QString& a, const QString& b) const;
    bool isNewer(const QString& a, const QString& b) const { return compare(a, b) == VersionComparison::newer; }
};

} // namespace tavelo::kit
