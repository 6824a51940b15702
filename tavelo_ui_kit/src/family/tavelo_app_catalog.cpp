/*
 * Reads the product catalog from an embedded JSON resource and offers it to QML as plain variant
 * lists and maps. The catalog is parsed on first use, kept for the whole process behind a mutex,
 * and can be swapped as a whole. QML calls look up entries by family, lay them out through the
 * grid rules, and send links to a replaceable opener. Labels travel separately, as a list of texts
 * matched to fields by position.
 */
#include "family/tavelo_app_catalog.h"

#include "tavelo_ui_kit_log.h"

#include <QDesktopServices>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QMutex>
#include <QMutexLocker>

#include <cmath>

namespace tavelo::kit {

namespace {

constexpr auto kCatalogResource = ":/tavelo/family/catalog.json";

// Works through Qt's meta-object data, so E must be registered with it; an unknown name gives none
// instead of a made-up value.
template <typename E> std::optional<E> enumFromName(const QString& name)
{
    bool ok = false;
    const int v = QMetaEnum::fromType<E>().keyToValue(name.toLatin1().constData(), &ok);
    return ok ? std::optional<E>(static_cast<E>(v)) : std::nullopt;
}

template <typename E> QString enumName(E value)
{
    return QString::fromLatin1(QMetaEnum::fromType<E>().valueToKey(value));
}

struct CatalogHolder {
    QMutex mutex;
    std::optional<TaveloAppCatalog> catalog;
};

// A function-local static is built on first call, so it does not depend on the order in which
// other static objects are initialised.
CatalogHolder& holder()
{
    static CatalogHolder h;
    return h;
}

// Returned by reference so that setUrlOpener() can replace the one opener that open() uses
// throughout the process.
TaveloFamilyQml::UrlOpener& urlOpener()
{
    static TaveloFamilyQml::UrlOpener opener = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    return opener;
}

} // namespace

QString toText(TaveloAppFamily::Value family)
{
    return QStringLiteral("TaveloAppFamily.") + enumName(family);
}

QString toText(TaveloAppCta::Value cta)
{
    return QStringLiteral("TaveloAppCta.") + enumName(cta);
}

// A store entry is presented as an ordinary install; the other kinds pass through unchanged.
TaveloAppCta::Value TaveloAppEntry::ctaKindFor(const TaveloAppEntry& entry)
{
    return entry.callToAction == TaveloAppCta::getOnStore ? TaveloAppCta::install : entry.callToAction;
}

QString TaveloAppEntry::installUrlFor(const TaveloAppEntry& entry)
{
    return entry.downloadLink;
}

TaveloFamilyLabels TaveloFamilyLabels::fromList(const QStringList& texts)
{
    TaveloFamilyLabels l;
    // The order here must match toList() and the names in toVariantMap(), since texts are tied to
    // fields by position alone. A short list leaves the remaining fields at their defaults, and
    // surplus texts are ignored.
    QString* fields[] = {&l.pageTitle, &l.heroTitle, &l.heroSubtitle, &l.back, &l.desktopGroup, &l.mobileGroup,
        &l.ideGroup, &l.install, &l.learnMore, &l.getOnStore, &l.openMarketplace, &l.comingSoon, &l.ideCardTitle,
        &l.ideCardDescription, &l.promoTitle, &l.promoSubtitle};
    for (int i = 0; i < kCount && i < texts.size(); ++i)
        *fields[i] = texts[i];
    return l;
}

QStringList TaveloFamilyLabels::toList() const
{
    return {pageTitle, heroTitle, heroSubtitle, back, desktopGroup, mobileGroup, ideGroup, install, learnMore,
        getOnStore, openMarketplace, comingSoon, ideCardTitle, ideCardDescription, promoTitle, promoSubtitle};
}

QVariantMap TaveloFamilyLabels::toVariantMap() const
{
    // Each name sits at the same index as its text in toList(); moving one without the other would
    // put texts under wrong names.
    static const char* const kNames[] = {"pageTitle", "heroTitle", "heroSubtitle", "back", "desktopGroup",
        "mobileGroup", "ideGroup", "install", "learnMore", "getOnStore", "openMarketplace", "comingSoon",
        "ideCardTitle", "ideCardDescription", "promoTitle", "promoSubtitle"};
    const QStringList texts = toList();
    QVariantMap out;
    for (int i = 0; i < kCount; ++i)
        out.insert(QString::fromLatin1(kNames[i]), texts[i]);
    return out;
}

const TaveloAppCatalog& TaveloAppCatalog::instance()
{
    CatalogHolder& h = holder();
    const QMutexLocker lock(&h.mutex);
    // A resource that cannot be opened leaves an empty catalog, which is kept as well, so the file
    // is not tried again. Parsing happens under the lock, so fromJson() must not call instance().
    if (!h.catalog) {
        QFile file(QString::fromLatin1(kCatalogResource));
        h.catalog = file.open(QIODevice::ReadOnly) ? fromJson(file.readAll()) : TaveloAppCatalog();
    }
    return *h.catalog;
}

void TaveloAppCatalog::replaceInstance(TaveloAppCatalog catalog)
{
    CatalogHolder& h = holder();
    const QMutexLocker lock(&h.mutex);
    // When this runs before the first instance() call, the resource is never read.
    h.catalog = std::move(catalog);
}

TaveloAppCatalog TaveloAppCatalog::fromJson(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // Covers both unparsable text and valid JSON with another top-level type, such as an object.
    if (!doc.isArray()) {
        qCWarning(lcTaveloUiKit).noquote() << "[family] the catalog is not a list:" << error.errorString();
        return {};
    }
    QList<TaveloAppEntry> entries;
    for (const QJsonValue& v : doc.array()) {
        // A row that is not an object turns into an empty one, so its missing key gets it left out
        // below.
        const QJsonObject o = v.toObject();
        TaveloAppEntry e;
        e.key = o.value(u"key").toString();
        e.name = o.value(u"name").toString();
        const auto family = enumFromName<TaveloAppFamily::Value>(o.value(u"family").toString());
        // A missing action defaults to install, while a text that names no known action drops the
        // row.
        const auto cta
            = enumFromName<TaveloAppCta::Value>(o.value(u"callToAction").toString(QStringLiteral("install")));
        // One bad row is skipped with a warning and the rest of the catalog still loads.
        if (e.key.isEmpty() || e.name.isEmpty() || !family || !cta) {
            qCWarning(lcTaveloUiKit).noquote() << "[family] catalog row left out:" << e.key;
            continue;
        }
        e.tagline = o.value(u"tagline").toString();
        e.family = *family;
        e.icon = o.value(u"icon").toString();
        e.artwork = o.value(u"artwork").toString();
        e.accent = QColor(o.value(u"accent").toString());
        e.productLink = o.value(u"productLink").toString();
        e.downloadLink = o.value(u"downloadLink").toString();
        e.appStoreLink = o.value(u"appStoreLink").toString();
        e.playStoreLink = o.value(u"playStoreLink").toString();
        e.callToAction = *cta;
        e.comingSoon = o.value(u"comingSoon").toBool();
        entries.append(std::move(e));
    }
    return TaveloAppCatalog(std::move(entries));
}

QList<TaveloAppEntry> TaveloAppCatalog::byFamily(TaveloAppFamily::Value family, const QString& excludedKey) const
{
    QList<TaveloAppEntry> out;
    for (const TaveloAppEntry& e : _entries) {
        // An empty excluded key excludes nothing.
        if (e.family == family && (excludedKey.isEmpty() || e.key != excludedKey))
            out.append(e);
    }
    return out;
}

int ProductGridRules::columnsFor(double availableWidth, int columnCount)
{
    // An infinite or NaN width is replaced by the fallback before the comparisons. The limits are
    // strict, so a width exactly on one gets the smaller layout.
    const double width = std::isfinite(availableWidth) ? availableWidth : kFallbackWidth;
    if (width > kFullWidthAbove)
        return std::max(1, columnCount);
    if (width > kTwoColumnsAbove)
        return 2;
    return 1;
}

// Gives entry indexes row by row, padding the last row with -1 so that each row has the same
// length: 5 entries in 2 columns give [0, 1], [2, 3], [4, -1].
QList<QList<int>> ProductGridRules::rows(int entryCount, int columns)
{
    QList<QList<int>> out;
    // Without at least one column the loop below would never advance.
    columns = std::max(1, columns);
    for (int start = 0; start < entryCount; start += columns) {
        QList<int> row;
        for (int i = start; i < start + columns; ++i)
            row.append(i < entryCount ? i : -1);
        out.append(row);
    }
    return out;
}

QVariantList TaveloFamilyQml::entries(const QString& family, const QString& excludedKey) const
{
    const auto value = enumFromName<TaveloAppFamily::Value>(family);
    // A family name that is not known gives an empty list, just like a family without entries.
    if (!value)
        return {};
    QVariantList out;
    for (const TaveloAppEntry& e : TaveloAppCatalog::instance().byFamily(*value, excludedKey)) {
        out.append(QVariantMap{
            {QStringLiteral("key"), e.key},
            {QStringLiteral("name"), e.name},
            {QStringLiteral("tagline"), e.tagline},
            {QStringLiteral("icon"), e.icon},
            {QStringLiteral("artwork"), e.artwork},
            {QStringLiteral("accent"), e.accent},
            {QStringLiteral("comingSoon"), e.comingSoon},
            {QStringLiteral("ctaKind"), enumName(TaveloAppEntry::ctaKindFor(e))},
            {QStringLiteral("installUrl"), TaveloAppEntry::installUrlFor(e)},
        });
    }
    return out;
}

int TaveloFamilyQml::columnsFor(double availableWidth, int columnCount) const
{
    return ProductGridRules::columnsFor(availableWidth, columnCount);
}

QVariantList TaveloFamilyQml::rows(int entryCount, int columns) const
{
    QVariantList out;
    for (const QList<int>& row : ProductGridRules::rows(entryCount, columns)) {
        QVariantList cells;
        for (int i : row)
            cells.append(i);
        // The explicit QVariant keeps the row as one nested element; appending the bare list would
        // splice its cells into the outer list.
        out.append(QVariant(cells));
    }
    return out;
}

QVariantMap TaveloFamilyQml::labels(const QStringList& texts) const
{
    return TaveloFamilyLabels::fromList(texts).toVariantMap();
}

// True means the link was handed to the opener, not that anything opened. A link without a scheme,
// such as "example/page", is refused.
bool TaveloFamilyQml::open(const QString& link) const
{
    const QUrl url(link, QUrl::StrictMode);
    if (link.isEmpty() || !url.isValid() || url.scheme().isEmpty())
        return false;
    urlOpener()(url);
    return true;
}

void TaveloFamilyQml::setUrlOpener(UrlOpener opener)
{
    urlOpener() = std::move(opener);
}

} // namespace tavelo::kit
