/*
 * Turns an accent setting into colours and applies them to a theme. The text is parsed or replaced
 * by a neutral colour, fitted against a reference background, and only then given a foreground,
 * since fitting can change which one reads better. The functions keep no state, and applyTo works
 * on a copy.
 */
#include "theme/accent_palette.h"

#include <cmath>

namespace tavelo::kit {

namespace {

constexpr qreal kFitStep = 0.02;
constexpr qreal kMinFactor = 0.02;
constexpr qreal kMaxFactor = 3.0;

QColor neutralColor(Brightness brightness)
{
    return brightness == Brightness::dark ? QColor(Qt::white) : QColor(0x1E1F22);
}

// Fixed per brightness, so fitting does not look at the surface colour of the theme given to
// applyTo.
QColor referenceBackground(Brightness brightness)
{
    return brightness == Brightness::dark ? QColor(0x2B2F36) : QColor(Qt::white);
}

qreal linearChannel(int value)
{
    const qreal c = value / 255.0;
    // Dark channels use the linear part: 10 / 255 is about 0.0392 and falls below the limit, 11 /
    // 255 is about 0.0431 and takes the power curve.
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

} // namespace

QString colorText(const QColor& color)
{
    return color.alpha() == 255 ? color.name(QColor::HexRgb).toUpper() : color.name(QColor::HexArgb).toUpper();
}

QString ResolvedAccent::toString() const
{
    return QStringLiteral("ResolvedAccent(%1 on %2)").arg(colorText(accent), colorText(foreground));
}

std::optional<QColor> AccentPalette::parseHex(const QString& text)
{
    // Trimming after the "#" is removed also accepts a blank behind it: "# 336699" leaves six
    // digits.
    const QString digits = QString(text).remove(u'#').trimmed();
    if (digits.size() != 6 && digits.size() != 8) {
        return std::nullopt;
    }
    // Every character must be a hex digit: a sign or blank inside is not a colour.
    for (const QChar c : digits) {
        if (!isHexDigit(c)) {
            return std::nullopt;
        }
    }
    // Cannot fail or overflow: at most eight checked hex digits fit into 32 bits.
    const quint32 value = digits.toUInt(nullptr, 16);
    if (digits.size() == 6) {
        return QColor::fromRgb(0xFF000000u | value);
    }
    // fromRgba keeps the leading alpha byte; fromRgb would make the colour opaque.
    return QColor::fromRgba(value);
}

qreal AccentPalette::relativeLuminance(const QColor& color)
{
    const QColor c = color.toRgb();
    return 0.2126 * linearChannel(c.red()) + 0.7152 * linearChannel(c.green()) + 0.0722 * linearChannel(c.blue());
}

qreal AccentPalette::contrast(const QColor& a, const QColor& b)
{
    const qreal la = relativeLuminance(a);
    const qreal lb = relativeLuminance(b);
    // The larger luminance goes on top, so argument order does not matter. White and black give
    // 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor AccentPalette::foregroundOn(const QColor& color)
{
    // The two contrasts multiply to 21, so the larger is at least about 4.58 and the chosen
    // foreground reaches kMinContrast on any opaque colour.
    return contrast(color, Qt::white) >= contrast(color, Qt::black) ? QColor(Qt::white) : QColor(Qt::black);
}

QColor AccentPalette::fit(const QColor& color, const QColor& background)
{
    if (contrast(color, background) >= kMinContrast) {
        return color;
    }
    const bool lightBackground = relativeLuminance(background) > 0.5;
    const qreal step = lightBackground ? -kFitStep : kFitStep;
    const QColor hsl = color.toHsl();
    const qreal hue = std::max<qreal>(hsl.hslHueF(), 0); // achromatic colours report -1
    const qreal saturation = hsl.hslSaturationF();
    const qreal lightness = hsl.lightnessF();
    // The factor applies to the original lightness, so steps do not compound: 0.5 becomes 0.49,
    // then 0.48 on a light background. Lightness 0 stays 0 under any factor, so black on a dark
    // background ends at the white fallback.
    for (qreal factor = 1 + step; factor > kMinFactor && factor < kMaxFactor; factor += step) {
        const QColor scaled
            = QColor::fromHslF(hue, saturation, std::clamp<qreal>(lightness * factor, 0, 1), color.alphaF());
        // Quantise to 8 bits per channel, as the colour is drawn, before judging it.
        const QColor candidate = QColor::fromRgba(scaled.rgba());
        if (contrast(candidate, background) >= kMinContrast) {
            return candidate;
        }
    }
    return lightBackground ? QColor(Qt::black) : QColor(Qt::white);
}

ResolvedAccent AccentPalette::resolve(const QString& spec, Brightness brightness)
{
    const QString trimmed = spec.trimmed();
    QColor candidate = neutralColor(brightness);
    // The comparison is case-sensitive, but "Mono" ends at the same neutral colour because
    // parseHex rejects it.
    if (!trimmed.isEmpty() && trimmed != u"mono") {
        candidate = parseHex(trimmed).value_or(candidate);
    }
    const QColor accent = fit(candidate, referenceBackground(brightness));
    return {accent, foregroundOn(accent)};
}

ThemeData AccentPalette::applyTo(const ThemeData& theme, const QString& spec)
{
    const ResolvedAccent resolved = resolve(spec, theme.scheme.brightness);
    const QColor& accent = resolved.accent;
    ThemeData t = theme;
    ColorScheme& s = t.scheme;
    s.primary = accent;
    s.secondary = accent;
    s.onPrimary = resolved.foreground;
    s.primaryContainer = withOpacity(accent, 0.25);
    s.secondaryContainer = withOpacity(accent, 0.25);
    // The containers are mostly transparent, so their text follows the surface and not the
    // accent's foreground.
    s.onPrimaryContainer = s.onSurface;
    s.onSecondaryContainer = s.onSurface;
    t.chip.checkmarkColor = accent;
    t.chip.selectedColor = withOpacity(accent, 0.22);
    t.tabBar.label = accent;
    t.input.underline = false;
    t.input.radius = 2;
    t.input.focusedBorder = accent;
    t.input.focusedBorderWidth = 1.5;
    t.scrollbar.thumbDragged = accent;
    t.scrollbar.thumbHovered = withOpacity(accent, 0.80);
    t.scrollbar.thumbIdle = withOpacity(accent, 0.45);
    return t;
}

} // namespace tavelo::kit
