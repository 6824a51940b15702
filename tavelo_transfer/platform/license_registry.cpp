#include "license_registry.h"

#include "tavelo_platform_log.h"

#include <QFile>
#include <QMutexLocker>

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
        const QMutexLocker lock(&_mutex);
        collectors = _collectors;
    }
    QList<LicenseEntry> out;
    for (const Collector& c : collectors)
        out += c();
    return out;
}

QList<LicenseEntry> parseThirdPartyLicenses(const QString& text)
{
    static const QString kSeparator = QString(80, u'=') + u'\n';
    static const QString kUsedBy = QStringLiteral("USED-BY: ");
    const QStringList pieces = text.split(kSeparator);
    QList<LicenseEntry> out;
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
            out.append({packages, {{body, 0}}});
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
