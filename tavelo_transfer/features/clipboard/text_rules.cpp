/*
 * Cuts a text for display and measures its UTF-8 size without encoding it.
 */
#include "features/clipboard/text_rules.h"

namespace tavelo::clipboard {

QString preview(const QString& text)
{
    if (text.size() <= kPreviewUnits)
        return text;
    qsizetype cut = kPreviewUnits;
    // With a pair at indexes 199 and 200 the cut moves from 200 to 199, giving 202 units with the
    // dots.
    if (text.at(cut - 1).isHighSurrogate() && text.at(cut).isLowSurrogate())
        --cut;
    return text.left(cut) + QStringLiteral("...");
}

qsizetype utf8Length(const QString& text)
{
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        // For example "a" takes 1 byte, "é" 2 and "€" 3.
        if (u < 0x80)
            bytes += 1;
        else if (u < 0x800)
            bytes += 2;
        else if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            bytes += 4;
            // Skips the low half, already counted in the 4 bytes.
            ++i;
        } else
            bytes += 3; // a lone surrogate is encoded as the replacement character
    }
    return bytes;
}

bool isTooLong(const QString& text)
{
    // Exactly 65536 bytes is still allowed.
    return utf8Length(text) > kMaxTextBytes;
}

} // namespace tavelo::clipboard
