/*
 * Holds the kit's fixed colours and shadows and the two colour operations used to derive others.
 * Palettes and shadow lists are built on first use and handed out by reference, so callers share
 * one copy for the life of the program. Status and overlay colours are computed per call from a
 * dark flag.
 */
#include "theme/design_tokens.h"

namespace tavelo::kit {

// Sets the alpha outright instead of scaling the one the colour has. The added 0.5 rounds to
// nearest: 0.54 gives 137.7, stored as 138.
QColor withOpacity(const QColor& color, qreal opacity)
{
    QColor c = color.toRgb();
    c.setAlpha(qBound(0, static_cast<int>(opacity * 255.0 + 0.5), 255));
    return c;
}

// Mixes each channel and ignores both alphas, so the result is opaque. Going from 43 to 244 at
// 0.10 gives 63.1, rounded to 63.
QColor blend(const QColor& base, const QColor& over, qreal amount)
{
    const QColor b = base.toRgb();
    const QColor o = over.toRgb();
    const auto mix = [amount](int from, int to) { return qBound(0, qRound(from + (to - from) * amount), 255); };
    return QColor(mix(b.red(), o.red()), mix(b.green(), o.green()), mix(b.blue(), o.blue()));
}

const KitPalette& KitPalette::of(Brightness brightness)
{
    // Designated initialisers must stay in the order in which KitPalette declares its fields.
    static const KitPalette light{
        .accent = QColor(0xF4A62A),
        .secondaryAccent = QColor(0xFFD27A),
        .textPrimary = QColor(0x1E1F22),
        .textSecondary = QColor(0x5C6370),
        .surface = QColor(0xFFFFFF),
        .pageBackground = QColor(0xF7F8FA),
        .chrome = QColor(0xF0F1F3),
        .border = QColor(0xD8DAE0),
        .borderStrong = QColor(0xBFC3CC),
        .tonalFill = QColor(0xDFE1E5),
        .error = QColor(0x854633),
    };
    static const KitPalette dark{
        .accent = QColor(0xF4A62A),
        .secondaryAccent = QColor(0xFFD27A),
        .textPrimary = QColor(0xDFE1E5),
        .textSecondary = QColor(0x9AA0A9),
        .surface = QColor(0x2B2F36),
        .pageBackground = QColor(0x1E2126),
        .chrome = QColor(0x191B1F),
        .border = QColor(0x3A3F47),
        .borderStrong = QColor(0x4B515B),
        .tonalFill = QColor(0x3A3F47),
        .error = QColor(0xCF9683),
    };
    return brightness == Brightness::dark ? dark : light;
}

QColor statusColor(StatusTone tone, bool dark)
{
    switch (tone) {
    case StatusTone::info:
        return dark ? QColor(0x65AECF) : QColor(0x2C6D86);
    case StatusTone::success:
        return dark ? QColor(0x81A16D) : QColor(0x4B6D39);
    case StatusTone::warning:
        return dark ? QColor(0xAB955F) : QColor(0x7B5519);
    case StatusTone::error:
        break;
    }
    // The same pair as the error colours in the two palettes; change them together to keep them
    // equal.
    return dark ? QColor(0xCF9683) : QColor(0x854633);
}

const QList<BoxShadow>& AppShadows::popover()
{
    static const QList<BoxShadow> shadows{{withOpacity(Qt::black, 0.10), {0, 2}, 8}};
    return shadows;
}

const QList<BoxShadow>& AppShadows::modal()
{
    static const QList<BoxShadow> shadows{
        {withOpacity(Qt::black, 0.20), {0, 4}, 16}, {withOpacity(Qt::black, 0.06), {0, 2}, 4}};
    return shadows;
}

QColor AppColors::hoverOverlay(bool dark)
{
    return dark ? withOpacity(Qt::white, 0.08) : withOpacity(Qt::black, 0.04);
}

QColor AppColors::pressOverlay(bool dark)
{
    return dark ? withOpacity(Qt::white, 0.12) : withOpacity(Qt::black, 0.08);
}

QColor AppColors::selectedOverlay(bool dark)
{
    // Uses a literal equal to the palettes' accent, so an accent replaced in the theme does not
    // reach this overlay.
    return withOpacity(QColor(0xF4A62A), dark ? 0.18 : 0.12);
}

} // namespace tavelo::kit
