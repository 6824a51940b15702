/*
 * Finds bidirectional controls in a text and spells them out.
 */
#include "platform/visible_controls.h"

#include <algorithm>

namespace tavelo {

bool isBidiControl(char16_t unit)
{
    // All of these lie below U+10000, so testing single UTF-16 units misses none.
    return unit == 0x061C || unit == 0x200E || unit == 0x200F || (unit >= 0x202A && unit <= 0x202E)
        || (unit >= 0x2066 && unit <= 0x2069);
}

QString withVisibleControls(const QString& text)
{
    const auto found = std::find_if(text.begin(), text.end(), [](QChar c) { return isBidiControl(c.unicode()); });
    if (found == text.end())
        return text;
    QString shown;
    // A control grows from one unit to eight, so the spare 16 cover two; more only reallocate.
    shown.reserve(text.size() + 16);
    for (const QChar c : text) {
        // 0x061C is padded to "061c", then upper-cased: "[U+061C]".
        if (isBidiControl(c.unicode()))
            shown += QStringLiteral("[U+%1]").arg(uint(c.unicode()), 4, 16, QLatin1Char('0')).toUpper();
        else
            shown += c;
    }
    return shown;
}

} // namespace tavelo
