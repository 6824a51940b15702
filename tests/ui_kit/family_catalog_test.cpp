/*
 * Checks the product catalog and the page logic built on it: reading rows from JSON, filtering
 * them by family, choosing call to action and link, laying out the grid, and carrying labels and
 * opened links to QML. The catalog cases mostly read a JSON fixture, while the shipped catalog is
 * reached through its shared instance. The link opener is set on the class rather than on an
 * object, so a replacement outlasts the test that installs it.
 */
#include "family/tavelo_app_catalog.h"

#include <gtest/gtest.h>

#include <QFile>

#include <limits>

using namespace tavelo::kit;

namespace {

TaveloAppCatalog fixtureCatalog()
{
    QFile file(QStringLiteral(TAVELO_TEST_FIXTURES "/family_catalog.json"));
    // An EXPECT is used because ASSERT needs a function returning void. TAVELO_TEST_FIXTURES must
    // expand to a string literal for the path to join up at compile time.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return TaveloAppCatalog::fromJson(file.readAll());
}

QStringList keys(const QList<TaveloAppEntry>& entries)
{
    QStringList out;
    for (const TaveloAppEntry& e : entries)
        out << e.key;
    return out;
}

} // namespace

TEST(FamilyCatalog, OwnRowLeftOutOfDesktopAndMobileButNotIde)
{
    const TaveloAppCatalog catalog = fixtureCatalog();
    // The seven are four desktop rows with the product's own, one mobile row and two IDE rows.
    EXPECT_EQ(catalog.entries().size(), 7) << "rows without a key or with an unknown family are left out";
    const QString own = QStringLiteral("TAVELO_TRANSFER");
    EXPECT_EQ(keys(catalog.byFamily(TaveloAppFamily::desktop, own)),
        QStringList({"TAVELO_NOTES", "TAVELO_CLIPS", "TAVELO_VAULT"}));
    EXPECT_EQ(keys(catalog.byFamily(TaveloAppFamily::mobile, own)), QStringList({"TAVELO_SCAN"}));
    // The page asks for the IDE rows without leaving anything out.
    EXPECT_EQ(keys(catalog.byFamily(TaveloAppFamily::ide)), QStringList({"TAVELO_TRANSFER", "TAVELO_IDE_TWO"}));
    EXPECT_TRUE(catalog.byFamily(TaveloAppFamily::mobile, QStringLiteral("TAVELO_SCAN")).isEmpty())
        << "a family without rows after leaving out the product shows no section";

    // The kit's own catalog holds this product's row only: its page shows the hero alone.
    const TaveloAppCatalog& shipped = TaveloAppCatalog::instance();
    // ASSERT stops the test here, since the next line indexes the first entry.
    ASSERT_EQ(shipped.entries().size(), 1);
    EXPECT_EQ(shipped.entries()[0].key, own);
    for (auto f : {TaveloAppFamily::desktop, TaveloAppFamily::mobile})
        EXPECT_TRUE(shipped.byFamily(f, own).isEmpty());
    EXPECT_TRUE(shipped.byFamily(TaveloAppFamily::ide).isEmpty());
}

TEST(FamilyCatalog, CallToActionAndLinks)
{
    const TaveloAppCatalog catalog = fixtureCatalog();
    // Held by value, so the entry does not depend on the list it was taken from.
    const TaveloAppEntry scan = catalog.byFamily(TaveloAppFamily::mobile)[0];
    EXPECT_EQ(scan.callToAction, TaveloAppCta::getOnStore);
    EXPECT_EQ(TaveloAppEntry::ctaKindFor(scan), TaveloAppCta::install) << "getOnStore shows the install label";
    EXPECT_EQ(TaveloAppEntry::installUrlFor(scan), "https://example.test/scan/download");
    const QList<TaveloAppEntry> desktop = catalog.byFamily(TaveloAppFamily::desktop);
    EXPECT_EQ(TaveloAppEntry::ctaKindFor(desktop[2]), TaveloAppCta::learnMore);
    EXPECT_TRUE(desktop[3].comingSoon);
    EXPECT_EQ(toText(TaveloAppFamily::desktop), "TaveloAppFamily.desktop");
    EXPECT_EQ(toText(TaveloAppCta::openMarketplace), "TaveloAppCta.openMarketplace");
    // Broken JSON gives an empty catalog instead of an exception.
    EXPECT_TRUE(TaveloAppCatalog::fromJson("{ not json").entries().isEmpty());
}

TEST(FamilyCatalog, GridColumnsAndRows)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Above 720 there is room for three columns, above 460 for two, otherwise one, and never more
    // columns than products: 960 with two products gives 2. The limits themselves still belong to
    // the smaller layout.
    const std::tuple<double, int, int> columns[] = {
        {700, 3, 2}, {450, 3, 1}, {721, 3, 3}, {720, 3, 2}, {460, 2, 1}, {461, 2, 2}, {960, 2, 2}, {nan, 3, 2},
        {inf, 3, 2}, // unbounded or not a number: 600
    };
    for (const auto& [width, count, expected] : columns)
        EXPECT_EQ(ProductGridRules::columnsFor(width, count), expected) << width << " with " << count;

    // Cells hold product indexes, and -1 fills the last row up to the full column count. Zero
    // products give no row at all.
    EXPECT_EQ(ProductGridRules::rows(5, 3), QList<QList<int>>({{0, 1, 2}, {3, 4, -1}}));
    EXPECT_EQ(ProductGridRules::rows(2, 1), QList<QList<int>>({{0}, {1}}));
    EXPECT_TRUE(ProductGridRules::rows(0, 3).isEmpty());
}

TEST(FamilyCatalog, LabelsInRecordOrderAndLinkOpening)
{
    QStringList texts;
    // Distinct numbered texts make a shifted field visible. The round trip alone would miss two
    // fields swapped in both directions, so some are also checked by name.
    for (int i = 1; i <= TaveloFamilyLabels::kCount; ++i)
        texts << QStringLiteral("t%1").arg(i);
    const TaveloFamilyLabels labels = TaveloFamilyLabels::fromList(texts);
    EXPECT_EQ(labels.toList(), texts);
    EXPECT_EQ(labels.pageTitle, "t1");
    EXPECT_EQ(labels.back, "t4");
    EXPECT_EQ(labels.comingSoon, "t12");
    EXPECT_EQ(labels.promoSubtitle, "t16");
    EXPECT_EQ(labels.toVariantMap().value(QStringLiteral("ideCardDescription")).toString(), "t14");

    QList<QUrl> opened;
    TaveloFamilyQml::setUrlOpener([&](const QUrl& url) { opened << url; });
    TaveloFamilyQml family;
    EXPECT_TRUE(family.open(QStringLiteral("https://example.test/a")));
    EXPECT_FALSE(family.open(QStringLiteral("http://exa mple.test/%zz"))); // does not parse: nothing happens
    EXPECT_FALSE(family.open(QString()));
    EXPECT_EQ(opened, QList<QUrl>({QUrl(QStringLiteral("https://example.test/a"))}));
    // The opener above captures the local list by reference, so it is replaced before that list
    // goes out of scope.
    TaveloFamilyQml::setUrlOpener([](const QUrl&) {});
}
