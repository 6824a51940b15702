#pragma once

#include "theme/theme_data.h"

#include <QColor>
#include <QString>

#include <optional>

namespace tavelo::kit {

// An accent colour and the colour of text and icons drawn on it.
struct ResolvedAccent {
    QColor accent;
    QColor foreground;

    bool operator==(const ResolvedAccent&) const = default;
    // "ResolvedAccent(<accent> on <foreground>)", colours as #RRGGBB (#AARRGGBB when not opaque).
    QString toString() const;
};

// Turns the user's accent setting into an accent colour that keeps a readable contrast (4.5:1, WCAG 2.0) against the
// theme's card background. The spec is "#RRGGBB" or "#AARRGGBB" (any number of "#", blanks around it), "mono", or
// empty; anything unreadable, "mono" and empty all mean the neutral colour (white on dark, #1E1F22 on light).
class AccentPalette {
public:
    static constexpr qreal kMinContrast = 4.5;

    [[nodiscard]] static std::optional<QColor> parseHex(const QString& text);
    [[nodiscard]] static ResolvedAccent resolve(const QString& spec, Brightness brightness);
    // The WCAG 2.0 contrast ratio of two colours, 1 to 21; alpha is ignored.
    [[nodiscard]] static qreal contrast(const QColor& a, const QColor& b);
    [[nodiscard]] static qreal relativeLuminance(const QColor& color);
    // White or black, whichever contrasts more with the colour; a tie gives white.
    [[nodiscard]] static QColor foregroundOn(const QColor& color);
    // The colour unchanged when it already reaches 4.5:1 against the background, else its lightness scaled in steps
    // of 2 % (darker on a light background, lighter on a dark one) until it does; black or white when none does.
    [[nodiscard]] static QColor fit(const QColor& color, const QColor& background);
    // A copy of the theme with the accent (resolved for the theme's own brightness) applied.
    [[nodiscard]] static ThemeData applyTo(const ThemeData& theme, const QString& spec);
};

// "#RRGGBB" for opaque colours, "#AARRGGBB" otherwise (upper case).
QString colorText(const QColor& color);

} // namespace tavelo::kit
