/*
 * Checks how an accent text from the user becomes a pair of colours that can be read on a light or
 * dark surface, and how that accent enters a theme. Parsing comes first: a text that gives no
 * colour falls back to a neutral accent, while a parsed colour has its lightness changed until its
 * contrast is high enough. The black or white foreground is then chosen for the resulting accent,
 * not for the colour that was typed. The parse and neutral cases run from tables, and the other
 * tests work through single colours and the contrast figures behind them.
 */
#include "theme/accent_palette.h"
#include "theme/app_theme.h"

#include <gtest/gtest.h>

namespace tavelo::kit {
namespace {

// QColor built from a plain number ignores the alpha byte and is opaque, so these constants need
// only six digits.
const QColor kNeutralLight(0x1E1F22);
const QColor kWhite(Qt::white);
const QColor kDarkCard(0x2B2F36);

// An empty rgba means that the text must be refused.
struct ParseCase {
    const char* text;
    std::optional<QRgb> rgba;
};

// GoogleTest finds this through the namespace of its argument, so it must stay beside ParseCase.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

class ParseHexTest : public ::testing::TestWithParam<ParseCase> { };

TEST_P(ParseHexTest, ReadsSixOrEightHexDigits)
{
    const auto parsed = AccentPalette::parseHex(QString::fromUtf8(GetParam().text));
    // This has to be an ASSERT: if a text were parsed against expectation, the code below would
    // read an empty optional.
    ASSERT_EQ(parsed.has_value(), GetParam().rgba.has_value()) << GetParam().text;
    if (parsed) {
        EXPECT_EQ(parsed->rgba(), *GetParam().rgba) << GetParam().text;
    }
}

// Six digits get the alpha FF, while eight digits carry their alpha in front, as in 80F4A62A.
// Outer spaces and leading # signs are dropped, even two of them. "+F4A62" has six characters and
// would pass a check of length alone, so the sign must be refused as a character that is no hex
// digit.
INSTANTIATE_TEST_SUITE_P(Table, ParseHexTest,
    ::testing::Values(ParseCase{"F4A62A", 0xFFF4A62A}, ParseCase{"#F4A62A", 0xFFF4A62A},
        ParseCase{"  #F4A62A ", 0xFFF4A62A}, ParseCase{"##F4A62A", 0xFFF4A62A}, ParseCase{"#f4a62a", 0xFFF4A62A},
        ParseCase{"80F4A62A", 0x80F4A62A}, ParseCase{"FFF", std::nullopt}, ParseCase{"F4A62A0", std::nullopt},
        ParseCase{"F4A6ZZ", std::nullopt}, ParseCase{"+F4A62", std::nullopt}, ParseCase{"-F4A62", std::nullopt},
        ParseCase{"F4 A62", std::nullopt}, ParseCase{"", std::nullopt}));

struct ResolveCase {
    const char* spec;
    Brightness brightness;
    QColor accent;
};

void PrintTo(const ResolveCase& c, std::ostream* os)
{
    *os << '"' << c.spec << "\" " << (c.brightness == Brightness::dark ? "dark" : "light");
}

class NeutralAccentTest : public ::testing::TestWithParam<ResolveCase> { };

TEST_P(NeutralAccentTest, EmptyMonoAndUnreadableGiveTheNeutralColour)
{
    const ResolvedAccent r = AccentPalette::resolve(QString::fromUtf8(GetParam().spec), GetParam().brightness);
    EXPECT_EQ(r.accent, GetParam().accent) << GetParam().spec;
    // The foreground is worked out from the expected accent, so this also fails if resolve chose
    // the text colour for some other colour.
    EXPECT_EQ(r.foreground, AccentPalette::foregroundOn(GetParam().accent));
}

// "mono" is matched without regard to case or outer spaces. Texts that cannot be parsed, such as
// "FFF" with three digits, end in the same neutral colour as an empty one: white on dark, the dark
// grey on light.
INSTANTIATE_TEST_SUITE_P(Table, NeutralAccentTest,
    ::testing::Values(ResolveCase{"", Brightness::dark, kWhite}, ResolveCase{"   ", Brightness::light, kNeutralLight},
        ResolveCase{"mono", Brightness::dark, kWhite}, ResolveCase{" mono ", Brightness::light, kNeutralLight},
        ResolveCase{"Mono", Brightness::light, kNeutralLight}, ResolveCase{"FFF", Brightness::dark, kWhite},
        ResolveCase{"#12345G", Brightness::light, kNeutralLight},
        // Black cannot be lightened by scaling: white on dark.
        ResolveCase{"#000000", Brightness::dark, kWhite}));

TEST(AccentPaletteTest, KitAccentStaysOnDarkAndTakesBlackText)
{
    // About 6.6 is well above the 4.5 that the fitting aims for, so the accent comes back as it
    // was typed.
    EXPECT_NEAR(AccentPalette::contrast(QColor(0xF4A62A), kDarkCard), 6.6, 0.1);
    const ResolvedAccent r = AccentPalette::resolve(QStringLiteral("#F4A62A"), Brightness::dark);
    EXPECT_EQ(r, (ResolvedAccent{QColor(0xF4A62A), QColor(Qt::black)}));
    EXPECT_EQ(r.toString(), QStringLiteral("ResolvedAccent(#F4A62A on #000000)"));
}

TEST(AccentPaletteTest, KitAccentIsDarkenedOnLightUntilItReadsAndTakesWhiteText)
{
    const QColor source(0xF4A62A);
    // Makes sure that the colour needs darkening at all; otherwise the bounds below would prove
    // nothing.
    ASSERT_LT(AccentPalette::contrast(source, kWhite), 4.5);
    const ResolvedAccent r = AccentPalette::resolve(QStringLiteral("F4A62A"), Brightness::light);
    const qreal ratio = AccentPalette::contrast(r.accent, kWhite);
    EXPECT_GE(ratio, 4.5);
    EXPECT_LT(ratio, 4.8) << "stops at the first lightness step that reads";
    // Fitting moves the lightness and leaves the hue, here to within a hundredth of the colour
    // circle.
    EXPECT_NEAR(r.accent.hslHueF(), source.hslHueF(), 0.01);
    EXPECT_LT(r.accent.lightnessF(), source.lightnessF());
    EXPECT_EQ(r.foreground, QColor(Qt::white));
}

TEST(AccentPaletteTest, ColourThatAlreadyReadsStaysUnchanged)
{
    const QColor grey(0x767676); // 4.54:1 on white
    ASSERT_GE(AccentPalette::contrast(grey, kWhite), 4.5);
    EXPECT_EQ(AccentPalette::fit(grey, kWhite), grey);
}

TEST(AccentPaletteTest, AlphaPlaysNoPartInContrastOrFitting)
{
    // fromRgba keeps the alpha 0x80, which the plain constructor would drop.
    const QColor translucent = QColor::fromRgba(0x80F4A62A);
    EXPECT_DOUBLE_EQ(
        AccentPalette::contrast(translucent, kDarkCard), AccentPalette::contrast(QColor(0xF4A62A), kDarkCard));
    const ResolvedAccent r = AccentPalette::resolve(QStringLiteral("80F4A62A"), Brightness::dark);
    // The alpha is ignored in the calculation but not lost: it comes back in the resolved accent.
    EXPECT_EQ(r.accent.rgba(), 0x80F4A62Au);
}

TEST(AccentPaletteTest, ContrastIsTheWcagRatio)
{
    // The ratio is (lighter + 0.05) / (darker + 0.05) in relative luminance, so white and black
    // give 1.05 / 0.05 = 21 in either order, and a colour against itself gives 1.
    EXPECT_NEAR(AccentPalette::contrast(Qt::white, Qt::black), 21.0, 1e-9);
    EXPECT_NEAR(AccentPalette::contrast(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(AccentPalette::contrast(QColor(0x2B2F36), QColor(0x2B2F36)), 1.0, 1e-9);
    // One step lighter than the grey 0x767676 used above, and already just under 4.5.
    EXPECT_NEAR(AccentPalette::contrast(QColor(0x777777), Qt::white), 4.48, 0.01);
    EXPECT_EQ(AccentPalette::foregroundOn(QColor(0xFFD27A)), QColor(Qt::black));
    EXPECT_EQ(AccentPalette::foregroundOn(QColor(0x1E1F22)), QColor(Qt::white));
}

TEST(AccentPaletteTest, ApplyToSetsTheAccentRolesAndKeepsTheRest)
{
    const ThemeData base = AppTheme::darkTheme();
    const ThemeData themed = AccentPalette::applyTo(base, QStringLiteral("#65AECF"));
    const QColor accent(0x65AECF);
    EXPECT_EQ(base, AppTheme::darkTheme()) << "the given theme is not changed";
    EXPECT_EQ(themed.scheme.primary, accent);
    EXPECT_EQ(themed.scheme.secondary, accent);
    EXPECT_EQ(themed.scheme.onPrimary, AccentPalette::foregroundOn(accent));
    // The container is the accent with alpha 0x40, about a quarter opaque. Text on it therefore
    // follows the surface's text colour, as checked below, and not the foreground of the full
    // accent.
    EXPECT_EQ(themed.scheme.primaryContainer.rgba(), 0x4065AECFu);
    EXPECT_EQ(themed.scheme.onSurface, base.scheme.onSurface);
    EXPECT_EQ(themed.scheme.onPrimaryContainer, base.scheme.onSurface);
    EXPECT_EQ(themed.scheme.onSecondaryContainer, base.scheme.onSurface);
    EXPECT_EQ(themed.chip.checkmarkColor, accent);
    // The alphas are shares of 255: 56 is about 22 percent, and for the scrollbar 204 is 80
    // percent and 115 about 45 percent.
    EXPECT_EQ(themed.chip.selectedColor.alpha(), 56);
    EXPECT_EQ(themed.tabBar.label, accent);
    EXPECT_EQ(themed.input.focusedBorder, accent);
    EXPECT_EQ(themed.input.focusedBorderWidth, 1.5);
    EXPECT_EQ(themed.scrollbar.thumbHovered.alpha(), 204);
    EXPECT_EQ(themed.scrollbar.thumbIdle.alpha(), 115);
    EXPECT_EQ(themed.dialog, base.dialog);
    EXPECT_EQ(themed.text, base.text);
}

} // namespace
} // namespace tavelo::kit
