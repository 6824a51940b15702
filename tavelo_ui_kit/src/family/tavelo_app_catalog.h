#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// The maker's products shown on the related-products page (TaveloFamilyPage) and the page's layout rules:
//
//     const TaveloAppCatalog& catalog = TaveloAppCatalog::instance();     // the kit's catalog resource
//     for (const TaveloAppEntry& e : catalog.byFamily(TaveloAppFamily::desktop, QStringLiteral("TAVELO_TRANSFER"))) ...
//     TaveloFamily.entries("desktop", "TAVELO_TRANSFER")                  // the same from QML
//
// The catalog is data: the JSON resource ":/tavelo/family/catalog.json" (a list of rows with the fields of
// TaveloAppEntry; family and callToAction by value name). A row that lacks a key or a name, or names an unknown
// family or call to action, is left out and logged; an unreadable catalog is empty.
namespace tavelo::kit {

namespace TaveloAppFamily {
Q_NAMESPACE
enum Value { desktop, mobile, ide };
Q_ENUM_NS(Value)
} // namespace TaveloAppFamily

namespace TaveloAppCta {
Q_NAMESPACE
enum Value { install, learnMore, getOnStore, openMarketplace };
Q_ENUM_NS(Value)
} // namespace TaveloAppCta

// "TaveloAppFamily.desktop", "TaveloAppCta.getOnStore".
QString toText(TaveloAppFamily::Value family);
QString toText(TaveloAppCta::Value cta);

struct TaveloAppEntry {
    QString key; // upper case with underscores, unique in the catalog
    QString name;
    QString tagline;
    TaveloAppFamily::Value family = TaveloAppFamily::desktop;
    QString icon; // glyph shown when there is no artwork
    QString artwork; // SVG among the kit's assets; empty for none
    QColor accent;
    QString productLink;
    QString downloadLink;
    QString appStoreLink; // optional; not used on the desktop
    QString playStoreLink; // optional; not used on the desktop
    TaveloAppCta::Value callToAction = TaveloAppCta::install;
    bool comingSoon = false;

    // The call to action a card shows: install for getOnStore, otherwise the entry's own.
    static TaveloAppCta::Value ctaKindFor(const TaveloAppEntry& entry);
    // The link an entry's actions open on the desktop: its download link.
    static QString installUrlFor(const TaveloAppEntry& entry);
};

// The sixteen texts of the page and its button, in this order.
struct TaveloFamilyLabels {
    QString pageTitle, heroTitle, heroSubtitle, back, desktopGroup, mobileGroup, ideGroup, install, learnMore,
        getOnStore, openMarketplace, comingSoon, ideCardTitle, ideCardDescription, promoTitle, promoSubtitle;

    static constexpr int kCount = 16;
    // From the texts in the record's order; missing texts stay empty.
    static TaveloFamilyLabels fromList(const QStringList& texts);
    QStringList toList() const;
    // The texts by field name, as the QML page reads them.
    QVariantMap toVariantMap() const;
};

class TaveloAppCatalog {
public:
    // The kit's catalog, read once from its resource.
    static const TaveloAppCatalog& instance();
    // Replaces the process-wide catalog (tests and previews).
    static void replaceInstance(TaveloAppCatalog catalog);

    TaveloAppCatalog() = default;
    explicit TaveloAppCatalog(QList<TaveloAppEntry> entries)
        : _entries(std::move(entries))
    {
    }
    static TaveloAppCatalog fromJson(const QByteArray& json);

    const QList<TaveloAppEntry>& entries() const { return _entries; }
    // The rows of the family in catalog order, without the row whose key is excludedKey.
    QList<TaveloAppEntry> byFamily(TaveloAppFamily::Value family, const QString& excludedKey = {}) const;

private:
    QList<TaveloAppEntry> _entries;
};

// The product grid: how many columns a width takes, and the rows with their empty filler cells.
struct ProductGridRules {
    static constexpr double kFallbackWidth = 600;
    static constexpr double kFullWidthAbove = 720;
    static constexpr double kTwoColumnsAbove = 460;
    static int columnsFor(double availableWidth, int columnCount);
    // Entry indices cut into rows of `columns`; -1 marks an empty cell that fills the last row.
    static QList<QList<int>> rows(int entryCount, int columns);
};

// The QML singleton `TaveloFamily`: the catalog rows as maps, the grid rules and the link opener.
class TaveloFamilyQml final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(TaveloFamily)
    QML_SINGLETON

public:
    using UrlOpener = std::function<void(const QUrl&)>;

    using QObject::QObject;

    // The rows of a family ("desktop", "mobile", "ide"), without excludedKey; each { key, name, tagline, icon,
    // artwork, accent, comingSoon, ctaKind ("install", ...), installUrl }.
    Q_INVOKABLE QVariantList entries(const QString& family, const QString& excludedKey = {}) const;
    Q_INVOKABLE int columnsFor(double availableWidth, int columnCount) const;
    Q_INVOKABLE QVariantList rows(int entryCount, int columns) const;
    // The labels record from its sixteen texts in order.
    Q_INVOKABLE QVariantMap labels(const QStringList& texts) const;
    // Opens a link in the default browser when it parses as a URL; an unparsable text does nothing. Returns
    // whether it was handed over.
    Q_INVOKABLE bool open(const QString& link) const;

    // The browser call; tests give their own.
    static void setUrlOpener(UrlOpener opener);
};

} // namespace tavelo::kit
