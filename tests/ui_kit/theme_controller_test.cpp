/*
 * These tests drive a theme controller through its setters and read back the dark flag, colours
 * and signals it derives. In system mode the dark flag comes from an attached desktop appearance,
 * which a fixed mode ignores. The last test checks on its own the index mapping that stored
 * settings rely on.
 */
#include "theme/system_appearance.h"
#include "theme/theme_controller.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace tavelo::kit {
namespace {

TEST(ThemeControllerTest, ModeFollowsTheSettingAndTheDesktopInSystemMode)
{
    FixedSystemAppearance desktop(false);
    ThemeController theme({});
    theme.setSystemAppearance(&desktop);
    // Attached after the desktop is set, so the count covers only what the steps below cause.
    QSignalSpy changed(&theme, &ThemeController::themeChanged);

    EXPECT_FALSE(theme.isDark());
    desktop.setPrefersDark(true);
    EXPECT_TRUE(theme.isDark());
    EXPECT_EQ(theme.textPrimary(), QColor(0xDFE1E5));

    theme.setMode(ThemeMode::light); // light even though the desktop is dark
    EXPECT_FALSE(theme.isDark());
    EXPECT_EQ(theme.pageBackground(), QColor(0xF7F8FA));
    desktop.setPrefersDark(false); // no change of theme in a fixed mode
    // One signal for the desktop turning dark, one for the switch to light.
    EXPECT_EQ(changed.count(), 2);

    theme.setModeIndex(2);
    EXPECT_TRUE(theme.isDark());
    theme.setModeIndex(7); // out of range: system
    EXPECT_EQ(theme.mode(), ThemeMode::system);
    // The desktop was last set to light, so system mode now reads as light.
    EXPECT_FALSE(theme.isDark());
}

TEST(ThemeControllerTest, AccentChangeReplacesThePrimaryColour)
{
    ThemeController theme({});
    // A fixed mode, as no desktop is attached here to decide between light and dark.
    theme.setMode(ThemeMode::dark);
    const int before = theme.revision();
    theme.setAccent(QStringLiteral("#65AECF"));
    EXPECT_EQ(theme.primaryColor(), QColor(0x65AECF));
    EXPECT_GT(theme.revision(), before);
    theme.setAccent(QStringLiteral("mono"));
    EXPECT_EQ(theme.primaryColor(), QColor(Qt::white));
    EXPECT_EQ(theme.onPrimaryColor(), QColor(Qt::black));
}

TEST(ThemeModeTest, StoredIndexMapsToMode)
{
    EXPECT_EQ(themeModeFromIndex(0), ThemeMode::system);
    EXPECT_EQ(themeModeFromIndex(1), ThemeMode::light);
    EXPECT_EQ(themeModeFromIndex(2), ThemeMode::dark);
    for (qint64 other : {-1LL, 3LL, 7LL, 1LL << 40}) {
        EXPECT_EQ(themeModeFromIndex(other), ThemeMode::system) << other;
    }
}

} // namespace
} // namespace tavelo::kit
