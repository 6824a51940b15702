#pragma once

#include "theme/theme_data.h"

#include <QMetaEnum>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The enumerations of the kit's components and the colour and layout rules behind them. The QML components only
// draw what these rules decide; the rules are tested headless.
namespace tavelo::kit {

namespace AppCardSurface {
Q_NAMESPACE
QML_ELEMENT
// Card background, light / dark: base = page background, surface = card surface, chrome = window-chrome tone.
enum Value { Base, Surface, Chrome };
Q_ENUM_NS(Value)
} // namespace AppCardSurface

namespace AppCardEmphasis {
Q_NAMESPACE
QML_ELEMENT
// Default insets of a card; quiet also forces the base surface.
enum Value { Standard, Primary, Quiet };
Q_ENUM_NS(Value)
} // namespace AppCardEmphasis

namespace AppOptionLayout {
Q_NAMESPACE
QML_ELEMENT
// Auto: segmented for at most 4 options, chips for 5 or more.
enum Value { Auto, Segmented, Chips };
Q_ENUM_NS(Value)
} // namespace AppOptionLayout

namespace AppAlertTone {
Q_NAMESPACE
QML_ELEMENT
enum Value { Info, Success, Warning, Error };
Q_ENUM_NS(Value)
} // namespace AppAlertTone

namespace AppBadgeTone {
Q_NAMESPACE
QML_ELEMENT
// Neutral has no status colour and no icon.
enum Value { Neutral, Info, Success, Warning, Error };
Q_ENUM_NS(Value)
} // namespace AppBadgeTone

namespace AppStatSize {
Q_NAMESPACE
QML_ELEMENT
enum Value { Compact };
Q_ENUM_NS(Value)
} // namespace AppStatSize

// "<Enumeration>.<member>", e.g. "AppAlertTone.warning".
template <typename E> QString enumText(E value)
{
    const QMetaEnum meta = QMetaEnum::fromType<E>();
    QString owner = QString::fromLatin1(meta.enclosingMetaObject()->className());
    owner = owner.mid(owner.lastIndexOf(u':') + 1);
    QString member = QString::fromLatin1(meta.valueToKey(static_cast<int>(value)));
    if (!member.isEmpty()) {
        member[0] = member[0].toLower();
    }
    return owner + u'.' + member;
}

struct CardStyle {
    QColor background; // opaque
    qreal borderWidth = 0;
    QColor borderColor; // transparent without a border
};

// Background and border of an AppCard: quiet forces the base surface; selected wins over outlined and blends the
// primary colour at 10 % over the background.
CardStyle cardStyle(const ThemeData& theme, AppCardSurface::Value surface, AppCardEmphasis::Value emphasis,
    bool selected, bool outlined);
qreal cardDefaultInset(AppCardEmphasis::Value emphasis);
QColor cardSurfaceColor(const ThemeData& theme, AppCardSurface::Value surface);

bool optionGroupIsSegmented(AppOptionLayout::Value layout, int optionCount);
QColor optionBackground(const ThemeData& theme, bool selected, bool hovered);
QColor optionForeground(const ThemeData& theme, bool selected);

// The overlay of the hover components: press beats hover; transparent when neither.
QColor interactionOverlay(const ThemeData& theme, bool hovered, bool pressed);

QColor alertToneColor(const ThemeData& theme, AppAlertTone::Value tone);
QColor badgeForeground(const ThemeData& theme, AppBadgeTone::Value tone);
QColor badgeBackground(const ThemeData& theme, AppBadgeTone::Value tone);

} // namespace tavelo::kit
