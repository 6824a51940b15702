/*
 * Gathers licence entries from registered collectors and parses the licence text of the native
 * core. Registration stores just a callback; the file is opened and parsed each time collect runs,
 * and the results are joined in the order of registration.
 */
#include "license_registry.h"

#include "tavelo_shell_log.h"

#include <QFile>

namespace tavelo::shell {

LicenseRegistry& LicenseRegistry::instance()
{
    static LicenseRegistry registry;
    return registry;
}

QList<LicenseEntry> LicenseRegistry::collect() const
{
    QList<LicenseEntry> out;
    for (const Collector& c : _collectors)
        out += c();
    return out;
}

QList<LicenseEntry> parseThirdPartyLicenses(const QString& text)
{
    static const QString kSeparator = QString(80, u'=') + u'\n';
    static const QString kUsedBy = QStringLiteral("USED-BY: ");
    const QStringList pieces = text.split(kSeparator);
    QList<LicenseEntry> out;
    // Piece 0 is the preamble, so headers sit at odd indexes and each body follows its header.
    // Five pieces give the pairs 1-2 and 3-4; a last header without a body after it is skipped by
    // the i + 1 test.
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
        if (!packages.isEmpty())
            out.append({packages, body});
    }
    return out;
}

void registerNativeCoreLicenses(LicenseRegistry& registry, const QString& licenseFilePath)
{
    // The path is captured by value because the collector runs long after this function has
    // returned.
    registry.addCollector([licenseFilePath]() -> QList<LicenseEntry> {
        QFile file(licenseFilePath);
        if (!file.open(QIODevice::ReadOnly)) {
            qCDebug(lcTaveloShell).noquote() << "[core] no licence file at" << licenseFilePath;
            return {};
        }
        return parseThirdPartyLicenses(QString::fromUtf8(file.readAll()));
    });
}

} // namespace tavelo::shell
