/*
 * Checks the rules that turn a theme plus a few enum and bool choices into colours, border widths
 * and text. Light and dark themes are built fresh in the tests that need them and handed to free
 * functions, so no state passes from one case to the next. Expected values are either fixed
 * colours, which pin the design, or fields of the same theme, which keep holding when the theme's
 * values change.
 */
#include "theme/app_theme.h"
#include "theme/component_style.h"
#include "theme/design_tokens.h"

#include <gtest/gtest.h>

namespace tavelo::kit {
namespace {

TEST(ComponentStyleTest, CardSurfaceBorderAndSelection)
{
    const ThemeData light = AppTheme::lightTheme();
    const ThemeData dark = AppTheme::darkTheme();

    // Quiet ignores the given surface.
    EXPECT_EQ(
        cardStyle(light, AppCardSurface::Surface, AppCardEmphasis::Quiet, false, false).background, QColor(0xF7F8FA));
    EXPECT_EQ(
        cardStyle(dark, AppCardSurface::Chrome, AppCardEmphasis::Standard, false, false).background, QColor(0x191B1F));
    EXPECT_EQ(
        cardStyle(dark, AppCardSurface::Surface, AppCardEmphasis::Primary, false, false).background, QColor(0x2B2F36));

    // The last two flags are selection and outline, in that order. With both off the width is 0,
    // so no border shows whatever borderColor holds.
    const CardStyle plain = cardStyle(light, AppCardSurface::Surface, AppCardEmphasis::Standard, false, false);
    EXPECT_EQ(plain.borderWidth, 0);
    const CardStyle outlined = cardStyle(light, AppCardSurface::Surface, AppCardEmphasis::Standard, false, true);
    EXPECT_EQ(outlined.borderWidth, 1);
    EXPECT_EQ(outlined.borderColor, QColor(0xD8DAE0));

    // Selected and outlined: only the 1.5-px accent border; the background takes 10 % of the accent, opaque.
    const CardStyle selected = cardStyle(light, AppCardSurface::Surface, AppCardEmphasis::Standard, true, true);
    // 1.5 has an exact binary form, so a plain equality check works here without a tolerance.
    EXPECT_EQ(selected.borderWidth, 1.5);
    EXPECT_EQ(selected.borderColor, light.scheme.primary);
    // Each channel goes a tenth of the way from 255 to the accent: red 255 - 0.1 * 11 = 253.9,
    // green 255 - 8.9 = 246.1, blue 255 - 21.3 = 233.7, rounded to FE, F6 and EA.
    EXPECT_EQ(selected.background, QColor(0xFEF6EA)); // white + 10 % of #F4A62A
    EXPECT_EQ(selected.background.alpha(), 255);
}

TEST(ComponentStyleTest, OptionGroupTurnsIntoChipsAtFiveOptions)
{
    // Auto switches between 4 and 5 options. The two explicit layouts ignore the count, hence 9
    // segments and 2 chips.
    EXPECT_TRUE(optionGroupIsSegmented(AppOptionLayout::Auto, 4));
    EXPECT_FALSE(optionGroupIsSegmented(AppOptionLayout::Auto, 5));
    EXPECT_TRUE(optionGroupIsSegmented(AppOptionLayout::Segmented, 9));
    EXPECT_FALSE(optionGroupIsSegmented(AppOptionLayout::Chips, 2));
}

TEST(ComponentStyleTest, OverlaysAndToneColoursFollowTheBrightness)
{
    const ThemeData light = AppTheme::lightTheme();
    const ThemeData dark = AppTheme::darkTheme();
    // Compared through rgba() so that the alpha byte counts too: 0.12 * 255 = 30.6, rounded to
    // 0x1F.
    EXPECT_EQ(interactionOverlay(dark, true, true).rgba(), 0x1FFFFFFFu); // press beats hover: white 12 %
    EXPECT_EQ(interactionOverlay(light, true, false).rgba(), 0x0A000000u); // black 4 %
    EXPECT_EQ(interactionOverlay(light, false, false).alpha(), 0);
    EXPECT_EQ(optionBackground(light, true, true), light.scheme.primary);
    EXPECT_EQ(optionForeground(light, true), light.scheme.onPrimary);
    EXPECT_EQ(optionForeground(dark, false), QColor(0xDFE1E5));

    EXPECT_EQ(alertToneColor(dark, AppAlertTone::Warning), QColor(0xAB955F));
    EXPECT_EQ(alertToneColor(light, AppAlertTone::Error), QColor(0x854633));
    EXPECT_EQ(badgeForeground(light, AppBadgeTone::Neutral), QColor(0x5C6370));
    EXPECT_EQ(badgeBackground(light, AppBadgeTone::Neutral), AppColors::hoverOverlay(false));
    EXPECT_EQ(badgeForeground(dark, AppBadgeTone::Success), QColor(0x81A16D));
    // The background is the tone's foreground colour with a lower alpha: 0.16 * 255 = 40.8 gives
    // 0x29 in front of 81A16D.
    EXPECT_EQ(badgeBackground(dark, AppBadgeTone::Success).rgba(), 0x2981A16Du); // 16 % on dark
    EXPECT_EQ(badgeBackground(light, AppBadgeTone::Info).rgba(), 0x1F2C6D86u); // 12 % on light
}

TEST(ComponentStyleTest, EnumerationTextForm)
{
    // The text is the type name, a dot and the value with a small first letter.
    EXPECT_EQ(enumText(AppAlertTone::Warning), QStringLiteral("AppAlertTone.warning"));
    EXPECT_EQ(enumText(AppOptionLayout::Auto), QStringLiteral("AppOptionLayout.auto"));
    EXPECT_EQ(enumText(AppCardSurface::Chrome), QStringLiteral("AppCardSurface.chrome"));
}

} // namespace
} // namespace tavelo::kit
