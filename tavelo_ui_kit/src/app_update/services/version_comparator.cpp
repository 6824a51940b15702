/*
 * Splits each version text into numbers and an optional pre-release text, then compares the
 * numbers first and the pre-release texts only when the numbers tie. Parsing never fails:
 * unreadable number parts become 0, so any two texts get an answer. The comparator holds no state,
 * which lets one shared instance serve all callers.
 */
#include "app_update/services/version_comparator.h"

#include <QStringList>

#include <algorithm>
#include <charconv>
#include <optional>
#include <vector>

namespace tavelo::kit {

namespace {

struct ParsedVersion {
    std::vector<qint64> numbers; // at least three
    std::optional<QString> preRelease; // none differs from an empty text
};

// A decimal integer with an optional sign, nothing else; none otherwise (and on overflow).
std::optional<qint64> decimal(const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    const char* begin = bytes.constData();
    const char* end = begin + bytes.size();
    // std::from_chars takes a minus but no plus, so a plus is skipped by hand: "+5" reads as 5.
    // "+" alone and "+-5" keep theirs and are refused below.
    if (begin != end && *begin == '+' && end - begin > 1 && begin[1] != '-')
        ++begin;
    if (begin == end)
        return std::nullopt;
    qint64 value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    // Stopping before the end means trailing characters, so "12a" is no number rather than 12.
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

ParsedVersion parseVersion(const QString& input)
{
    QString text = input.trimmed();
    if (text.startsWith(QLatin1Char('v')) || text.startsWith(QLatin1Char('V')))
        text.remove(0, 1);
    ParsedVersion parsed;
    QString core = text;
    const qsizetype dash = text.indexOf(QLatin1Char('-'));
    if (dash >= 0) {
        core = text.left(dash);
        parsed.preRelease = text.mid(dash + 1);
    }
    const qsizetype plus = core.indexOf(QLatin1Char('+'));
    if (plus >= 0)
        core.truncate(plus);
    for (const QString& part : core.split(QLatin1Char('.')))
        parsed.numbers.push_back(decimal(part).value_or(0));
    // "1.2" becomes 1, 2, 0; compare() indexes the first three numbers without a size check and
    // relies on this.
    while (parsed.numbers.size() < 3)
        parsed.numbers.push_back(0);
    return parsed;
}

// Gives -1, 0 or 1 from the first differing dot-separated piece. Numbers compare by value, so
// "beta.2" comes before "beta.10", which a text comparison would reverse.
int comparePreRelease(const QString& x, const QString& y)
{
    const QStringList xs = x.split(QLatin1Char('.'));
    const QStringList ys = y.split(QLatin1Char('.'));
    const qsizetype count = std::max(xs.size(), ys.size());
    for (qsizetype i = 0; i < count; ++i) {
        const QString a = xs.value(i);
        const QString b = ys.value(i);
        // value(i) gives an empty text past the end of the shorter list, so "beta" is older than
        // "beta.1".
        if (a.isEmpty() != b.isEmpty())
            return a.isEmpty() ? -1 : 1;
        const std::optional<qint64> na = decimal(a);
        const std::optional<qint64> nb = decimal(b);
        // A numeric piece ranks below a textual one: "1" is older than "alpha".
        if (na.has_value() != nb.has_value())
            return na ? -1 : 1;
        if (!na) {
            const int byUnits = QString::compare(a, b, Qt::CaseSensitive); // UTF-16 code units
            if (byUnits != 0)
                return byUnits < 0 ? -1 : 1;
        } else if (*na != *nb) {
            return *na < *nb ? -1 : 1;
        }
    }
    return 0;
}

} // namespace

const VersionComparator& VersionComparator::shared()
{
    static const VersionComparator instance;
    return instance;
}

VersionComparison VersionComparator::compare(const QString& a, const QString& b) const
{
    const ParsedVersion pa = parseVersion(a);
    const ParsedVersion pb = parseVersion(b);
    for (int i = 0; i < 3; ++i) {
        if (pa.numbers[i] != pb.numbers[i])
            return pa.numbers[i] > pb.numbers[i] ? VersionComparison::newer : VersionComparison::older;
    }
    if (!pa.preRelease && !pb.preRelease)
        return VersionComparison::same;
    // With equal numbers the plain release wins: "1.4.0" is newer than "1.4.0-rc.1".
    if (!pa.preRelease)
        return VersionComparison::newer;
    if (!pb.preRelease)
        return VersionComparison::older;
    const int order = comparePreRelease(*pa.preRelease, *pb.preRelease);
    return order < 0 ? VersionComparison::older : order > 0 ? VersionComparison::newer : VersionComparison::same;
}

} // namespace tavelo::kit
