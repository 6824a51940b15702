/*
 * Checks how input borders, buttons and the Qt palette take their colours from a theme that has
 * had an accent applied. Each case builds a base theme for a brightness, passes it through the
 * accent step, and then compares the control functions with fields of that same theme. The accent
 * has to go in before the control functions are asked, because they read the colours from the
 * theme they are given.
 */
#include "theme/accent_palette.h"
#include "theme/app_theme.h"
#include "theme/control_theme.h"

#include <gtest/gtest.h>

namespace tavelo::kit {
namespace {

TEST(ControlThemeTest, InputBorderByFocusAndError)
{
    const ThemeData theme = AccentPalette::applyTo(AppTheme::base(Brightness::dark), "#3478F6");
    struct Case {
        bool focused, error;
        QColor color;
        qreal width;
    };
    // Error decides the colour and focus decides the full width: an error keeps its colour when
    // focused, but the border grows from 1 to 1.5. With neither, both transparent and 0 are
    // expected.
    for (const Case& c : {Case{false, false, Qt::transparent, 0}, Case{true, false, theme.scheme.primary, 1.5},
             Case{false, true, theme.scheme.error, 1}, Case{true, true, theme.scheme.error, 1.5}}) {
        // Names the flag pair in a failure message, since the four cases share the same two
        // checks.
        SCOPED_TRACE(testing::Message() << "focused " << c.focused << " error " << c.error);
        EXPECT_EQ(inputBorderColor(theme, c.focused, c.error), c.color);
        EXPECT_EQ(inputBorderWidth(theme, c.focused, c.error), c.width);
    }
}

TEST(ControlThemeTest, FilledButtonsWearTheAccentInForceAndDisabledOnesDoNot)
{
    for (const Brightness b : {Brightness::light, Brightness::dark}) {
        const ThemeData theme = AccentPalette::applyTo(AppTheme::base(b), "#3478F6");
        EXPECT_EQ(buttonBackground(theme, ButtonKind::Filled, true), theme.scheme.primary);
        EXPECT_EQ(buttonForeground(theme, ButtonKind::Filled, true), theme.scheme.onPrimary);
        // Just the alpha is compared, so the base colour may differ by brightness. The expected
        // value goes through a QColor as well, because QColor stores channels as integers and a
        // bare 0.12 might not match exactly.
        EXPECT_EQ(buttonBackground(theme, ButtonKind::Filled, false).alphaF(), withOpacity(Qt::black, 0.12).alphaF());
        EXPECT_EQ(buttonBackground(theme, ButtonKind::Tonal, true), theme.tonalButton.background);
        // A flat button has no fill of its own, so its label takes the accent that a filled button
        // uses as background.
        EXPECT_EQ(buttonBackground(theme, ButtonKind::Flat, true), QColor(Qt::transparent));
        EXPECT_EQ(buttonForeground(theme, ButtonKind::Flat, true), theme.scheme.primary);
        // Press beats hover; nothing without either.
        EXPECT_EQ(buttonOverlay(theme, ButtonKind::Filled, true, true), theme.filledButton.overlay.pressed);
        EXPECT_EQ(buttonOverlay(theme, ButtonKind::Tonal, true, false), theme.tonalButton.overlay.hovered);
        EXPECT_EQ(buttonOverlay(theme, ButtonKind::Icon, false, false), QColor(Qt::transparent));
    }
}

// Qt's file and folder dialogs paint their surfaces and rows from the palette and their labels from the theme: every
// text role reads on every surface role they use, in both brightnesses and with a light and a dark accent.
TEST(ControlThemeTest, PaletteTextReadsOnThePaletteSurfaces)
{
    // Two brightnesses, two accents, five surfaces and four text colours make 80 contrast checks.
    // A failed EXPECT does not end the loops, so one run reports each bad pair.
    for (const Brightness b : {Brightness::light, Brightness::dark})
        for (const char* accent : {"#F4A62A", "#1F3A93"}) {
            const ThemeData theme = AccentPalette::applyTo(AppTheme::base(b), accent);
            const QPalette palette = themePalette(theme);
            SCOPED_TRACE(testing::Message() << (b == Brightness::dark ? "dark " : "light ") << accent);
            // A current row: the highlight at 15 % over the row's surface.
            const QColor currentRow = blend(palette.color(QPalette::Light), palette.color(QPalette::Highlight), 0.15);
            for (const QColor& surface : {palette.color(QPalette::Window), palette.color(QPalette::Light),
                     palette.color(QPalette::Base), palette.color(QPalette::Midlight), currentRow})
                for (const QColor& text : {palette.color(QPalette::Text), palette.color(QPalette::WindowText),
                         palette.color(QPalette::HighlightedText), theme.scheme.onSurface})
                    EXPECT_GE(AccentPalette::contrast(text, surface), 4.5)
                        << text.name().toStdString() << " on " << surface.name().toStdString();
            // Ties the palette's window role to the theme's dialog colour, so both kinds of dialog
            // share one surface.
            EXPECT_EQ(palette.color(QPalette::Window), theme.dialog.color);
        }
}

} // namespace
} // namespace tavelo::kit
