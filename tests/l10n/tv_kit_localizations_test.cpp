/*
 * Checks that a locale finds its texts by its language part, that a language without a table is
 * reported as unsupported and throws on lookup, and that a null table is replaced by the English
 * one.
 */
#include "l10n/tv_kit_texts.h"
#include "tv_kit_localizations.h"

#include <gtest/gtest.h>

using namespace tavelo::l10n;

TEST(TvKitLocalizations, RegionalLocalesGetTheirLanguagesTable)
{
    EXPECT_EQ(lookupTvKitLocalizations("pt_BR")->closeTooltip(), "Fechar");
    // The table reports its own language, not the locale asked for: "de_CH" comes back as "de".
    EXPECT_EQ(lookupTvKitLocalizations("de_CH")->localeName(), "de");
    EXPECT_EQ(lookupTvKitLocalizations("fr")->updatesManagedBySystemTitle(), "Les mises à jour viennent de Flathub");
    EXPECT_EQ(lookupTvKitLocalizations("nl")->copiedLabel(), "Gekopieerd");
}

TEST(TvKitLocalizations, OtherLanguagesAreUnsupported)
{
    EXPECT_FALSE(TvKitLocalizationsDelegate::isSupported("it"));
    EXPECT_TRUE(TvKitLocalizationsDelegate::isSupported("es_AR"));
    try {
        (void)lookupTvKitLocalizations("it_IT");
        // Reached only when the lookup returns normally; without it a missing exception would let
        // the test pass.
        ADD_FAILURE() << "no error";
    } catch (const UnsupportedLocaleError& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with(
            "TvKitLocalizations.delegate failed to load unsupported locale \"it_IT\"."));
    }
}

TEST(TvKitLocalizations, PlacesWithoutATableGetEnglish)
{
    EXPECT_EQ(tvKitTextsOrEnglish(nullptr)->dismissTooltip(), "Dismiss");
    EXPECT_EQ(tvKitTextsOrEnglish(lookupTvKitLocalizations("es"))->dismissTooltip(), "Cerrar");
}
