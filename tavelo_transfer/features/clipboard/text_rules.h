#pragma once

#include <QString>

namespace tavelo::clipboard {

// The most a sent text may take in UTF-8.
inline constexpr qsizetype kMaxTextBytes = 65536;
// How many UTF-16 code units a row or a notice shows of a text.
inline constexpr qsizetype kPreviewUnits = 200;

// The text itself when it has at most 200 UTF-16 code units, else its first 200 followed by "..."; a surrogate pair
// at the cut is left out whole rather than split.
QString preview(const QString& text);

// The length of the text's UTF-8 encoding, and whether it is over kMaxTextBytes.
qsizetype utf8Length(const QString& text);
bool isTooLong(const QString& text);

} // namespace tavelo::clipboard
