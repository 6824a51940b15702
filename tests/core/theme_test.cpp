/*
 * Checks how the application's themes are built, cached and chosen. Themes come from a cache keyed
 * by brightness and accent text, which is why many checks compare pointers instead of colours.
 * Stored preferences are turned into a mode, and a controller combines that mode with the
 * desktop's appearance to select one of the cached themes. Colour roles and tones are pinned to
 * exact values, including the alpha of translucent ones.
 */
#include "features/app_settings/theme.h"

#include "memory_preference_store.h"
#include "theme/accent_palette.h"
#include "theme/system_appearance.h"

#include <gtest/gtest.h>

namespace tavelo {
namespace {

using kit::Brightness;

TEST(AppThemeTest, CacheGivesTheIdenticalThemePerBrightnessAndAccentText)
{
    EXPECT_EQ(AppTheme::of(Brightness::light).get(), AppTheme::lightTheme().get());
    // This text is the default accent, so asking for it explicitly must hit the same cache entry
    // as darkTheme().
    EXPECT_EQ(AppTheme::of(Brightness::dark, QStringLiteral("#F5CF3F")).get(), AppTheme::darkTheme().get());
    EXPECT_NE(AppTheme::lightTheme().get(), AppTheme::darkTheme().get());

    const auto upper = AppTheme::of(Brightness::light, QStringLiteral("#F5CF3F"));
    const auto lower = AppTheme::of(Brightness::light, QStringLiteral("#f5cf3f"));
    // The key is the accent text as given, without folding case, so the two spellings make two
    // objects even though they parse to the same colour.
    EXPECT_NE(upper.get(), lower.get()) << "two keys";
    EXPECT_EQ(*upper, *lower) << "with equal colours";
    EXPECT_EQ(lower.get(), AppTheme::of(Brightness::light, QStringLiteral("#f5cf3f")).get());

    const auto unreadable = AppTheme::of(Brightness::dark, QStringLiteral("not a colour"));
    // Text that is not a colour still gives a usable theme, here with white as the primary colour
    // in dark mode.
    EXPECT_EQ(unreadable->scheme.primary, QColor(Qt::white)) << "the neutral accent";
}

TEST(AppThemeTest, RefinesTheKitThemeWithTheApplicationsRoles)
{
    const auto dark = AppTheme::darkTheme();
    const auto light = AppTheme::lightTheme();
    // The expected accent is resolved for the light brightness because it is compared only with
    // the light theme's roles.
    const kit::ResolvedAccent accent = kit::AccentPalette::resolve(AppTheme::defaultAccent(), Brightness::light);
    EXPECT_EQ(light->scheme.primary, accent.accent);
    EXPECT_EQ(light->scheme.tertiary, accent.accent);
    EXPECT_EQ(light->scheme.onSecondary, accent.foreground);
    EXPECT_EQ(dark->scheme.surfaceContainerLowest, QColor(0x1E2126));
    EXPECT_EQ(dark->scheme.surfaceContainerHigh, QColor(0x2B2F36));
    EXPECT_EQ(dark->scheme.surfaceContainerHighest, QColor(0x3A3F47));
    EXPECT_EQ(light->scheme.outline, QColor(0x5C6370));
    EXPECT_EQ(light->scheme.surfaceTint.alpha(), 0);
    // Compared through rgba() because the alpha matters: 0x14 is 20 of 255, about 8 %, and 0x0F in
    // the light theme is 15, about 6 %. A QColor built from a plain hex number would be opaque.
    EXPECT_EQ(dark->input.fill.rgba(), 0x14DFE1E5u);
    EXPECT_EQ(light->input.fill.rgba(), 0x0F1E1F22u);
    EXPECT_EQ(light->listTile.selectedBackground, light->input.fill);
    EXPECT_TRUE(light->input.underline);
    EXPECT_EQ(light->input.errorBorder, QColor(0xEF4444));
    EXPECT_EQ(dark->scrollbar.thumbIdle.rgba(), 0x599AA0A9u); // secondary text at 35 %
    EXPECT_EQ(light->snackBar.background, QColor(0x1E1F22));
}

TEST(TransferThemeContextTest, TonesByBrightness)
{
    const auto dark = AppTheme::darkTheme();
    const auto light = AppTheme::lightTheme();
    EXPECT_EQ(TransferThemeContext::canvasTone(*dark), QColor(0x1E2126));
    EXPECT_EQ(TransferThemeContext::chromeTone(*light), QColor(0xF0F1F3));
    EXPECT_EQ(TransferThemeContext::cardTone(*dark), QColor(0x2B2F36));
    // The selected wash is slightly stronger than the input fill of the same brightness: alpha
    // 0x1A against 0x14 in dark, 0x12 against 0x0F in light.
    EXPECT_EQ(TransferThemeContext::selectedWash(*dark).rgba(), 0x1ADFE1E5u);
    EXPECT_EQ(TransferThemeContext::selectedWash(*light).rgba(), 0x121E1F22u);
}

TEST(ThemeModeSettingTest, StoredValueReadsAsMode)
{
    // Only the integers 1 and 2 select a fixed mode. Out-of-range numbers, the string "2" and the
    // floating-point 2.0 all read as system, so a damaged or foreign value follows the desktop
    // instead of failing.
    const struct {
        std::optional<nlohmann::ordered_json> stored;
        kit::ThemeMode mode;
    } cases[] = {
        {std::nullopt, kit::ThemeMode::system},
        {0, kit::ThemeMode::system},
        {1, kit::ThemeMode::light},
        {2, kit::ThemeMode::dark},
        {3, kit::ThemeMode::system},
        {-1, kit::ThemeMode::system},
        {7, kit::ThemeMode::system},
        {"2", kit::ThemeMode::system},
        {2.0, kit::ThemeMode::system},
    };
    for (const auto& c : cases) {
        test::MemoryPreferenceStore store;
        // For the missing case the key is left unset, which is not the same as storing a null.
        if (c.stored) {
            store.setRawJson(QStringLiteral("themeMode"), *c.stored);
        }
        EXPECT_EQ(readThemeMode(store), c.mode) << (c.stored ? c.stored->dump() : "missing");
    }
}

TEST(ThemeControllerAppTest, InstalledAppThemeFollowsModeWithTheApplicationsAccent)
{
    kit::FixedSystemAppearance desktop(true);
    // Starts with an empty theme function; installAppTheme has to supply the real one before
    // current() is compared.
    kit::ThemeController controller({});
    controller.setSystemAppearance(&desktop);
    installAppTheme(controller);
    // The mode has not been set, so the dark desktop decides. Setting the light mode below
    // overrides it.
    EXPECT_EQ(controller.current().get(), AppTheme::darkTheme().get());
    TransferThemeTones tones(&controller);
    EXPECT_EQ(tones.canvasTone(), QColor(0x1E2126));
    controller.setMode(kit::ThemeMode::light);
    EXPECT_EQ(controller.current().get(), AppTheme::lightTheme().get());
    // The tones object was made before the mode changed, so it must read the controller's current
    // theme and not keep the first one.
    EXPECT_EQ(tones.canvasTone(), QColor(0xF7F8FA));
}

} // namespace
} // namespace tavelo
