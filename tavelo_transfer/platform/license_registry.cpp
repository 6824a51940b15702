/*
 * Collects licence entries and lays out their texts as paragraphs. The registry stores collector
 * functions and runs them at each collect(), so a licence file is read only when asked for.
 * parseThirdPartyLicenses() cuts such a file into package lists and bodies, and
 * licenceParagraphs() cuts a body at blank lines and gives each paragraph an indent level or marks
 * it as centred.
 */
#include "license_registry.h"

#include "tavelo_platform_log.h"

#include <QFile>
#include <QMutexLocker>
#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace tavelo {

LicenseRegistry& LicenseRegistry::instance()
{
    static LicenseRegistry registry;
    return registry;
}

void LicenseRegistry::addCollector(Collector collector)
{
    const QMutexLocker lock(&_mutex);
    _collectors.append(std::move(collector));
}

QList<LicenseEntry> LicenseRegistry::collect() const
{
    QList<Collector> collectors;
    {
        // Copies the list so that the collectors run without the lock: one that reads a file then
        // holds up no addCollector() call.
        const QMutexLocker lock(&_mutex);
        collectors = _collectors;
    }
    QList<LicenseEntry> out;
    for (const Collector& c : collectors)
        out += c();
    return out;
}

namespace {

// Limits of the layout of licence texts, in columns.
constexpr int kLicenceTabColumns = 4;
constexpr int kLicenceCentredIndent = 12; // a paragraph this far in ...
constexpr int kLicenceCentredLength = 60; // ... with no line longer than this is a centred title

int licenceLeadingColumns(const QString& line)
{
    int columns = 0;
    for (const QChar c : line) {
        if (c == u' ')
            ++columns;
        else if (c == u'\t')
            columns += kLicenceTabColumns;
        else
            break;
    }
    return columns;
}

bool startsLicenceLine(const QString& trimmed)
{
    // The space after a list marker is required: "1. Grant" and "(a) the" start a line, "1.5
    // times" does not.
    static const QRegularExpression kListItem(
        QStringLiteral("^(?:[-*\u2022\u00b7]|\\(?[0-9]{1,3}[.)]|\\(?[a-zA-Z][.)]|\\([ivxIVX]{1,5}\\))\\s"));
    return kListItem.match(trimmed).hasMatch() || trimmed.startsWith(QLatin1String("Copyright"))
        || trimmed.startsWith(u'\u00a9');
}

LicenseParagraph licenceParagraphOf(const QStringList& lines)
{
    // There must be at least one line, or indent would keep this maximum; flush() sees to that.
    int indent = std::numeric_limits<int>::max();
    int longest = 0;
    QStringList logical;
    for (const QString& line : lines) {
        indent = std::min(indent, licenceLeadingColumns(line));
        const QString trimmed = line.trimmed();
        longest = std::max(longest, int(trimmed.size()));
        if (logical.isEmpty() || startsLicenceLine(trimmed))
            logical.append(trimmed);
        else
            logical.last() += u' ' + trimmed;
    }
    const QString text = logical.join(u'\n');
    if (indent >= kLicenceCentredIndent && longest <= kLicenceCentredLength)
        return {text, LicenseParagraph::kCentred};
    // The smallest indent of the lines decides: columns 0-1 give level 0, 2-4 level 1, 5-7 level
    // 2, and 8 or more level 3.
    return {text, indent < 2 ? 0 : indent < 5 ? 1 : indent < 8 ? 2 : 3};
}

} // namespace

QList<LicenseParagraph> licenceParagraphs(const QString& body)
{
    QList<LicenseParagraph> out;
    QStringList lines;
    const auto flush = [&] {
        if (!lines.isEmpty())
            out.append(licenceParagraphOf(lines));
        lines.clear();
    };
    for (QString line : body.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.trimmed().isEmpty())
            flush();
        else
            lines.append(line);
    }
    // The last paragraph may have no blank line after it.
    flush();
    return out;
}

QList<LicenseEntry> parseThirdPartyLicenses(const QString& text)
{
    static const QString kSeparator = QString(80, u'=') + u'\n';
    static const QString kUsedBy = QStringLiteral("USED-BY: ");
    const QStringList pieces = text.split(kSeparator);
    QList<LicenseEntry> out;
    // Piece 0 is whatever precedes the first separator; then headers and bodies alternate, so 1
    // pairs with 2 and 3 with 4. A last header without a body is left out.
    for (qsizetype i = 1; i + 1 < pieces.size(); i += 2) {
        const QString body = pieces[i + 1].trimmed();
        if (body.isEmpty())
            continue;
        QStringList packages;
        for (const QString& line : pieces[i].split(u'\n')) {
            if (!line.startsWith(kUsedBy))
                continue;
            for (const QString& part : line.mid(kUsedBy.size()).split(u',')) {
                const QString name = part.trimmed().section(u'@', 0, 0);
                if (!name.isEmpty())
                    packages.append(name);
            }
        }
        // Passes the untrimmed piece, as trimming would lose the first line's indent.
        if (!packages.isEmpty())
            out.append({packages, licenceParagraphs(pieces[i + 1])});
    }
    return out;
}

void registerNativeCoreLicenses(LicenseRegistry& registry, const QString& licenseFilePath)
{
    registry.addCollector([licenseFilePath]() -> QList<LicenseEntry> {
        QFile file(licenseFilePath);
        if (!file.open(QIODevice::ReadOnly)) {
            qCDebug(lcTaveloPlatform).noquote() << "[core] no licence file at" << licenseFilePath;
            return {};
        }
        return parseThirdPartyLicenses(QString::fromUtf8(file.readAll()));
    });
}

} // namespace tavelo
