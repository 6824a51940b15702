#pragma once

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

#include <sys/stat.h>

namespace tavelo {

// The highest number a taken file name is tried with ("name (9999).ext").
constexpr int kMaxNumberedName = 9999;

// `when` as a file's access and modification times, for utimensat/futimens.
void fileTimesOf(const QDateTime& when, timespec (&times)[2]);

// The longest start of `text` whose UTF-8 form takes at most `maxBytes` bytes, cut between whole characters (never
// inside a character's bytes or between the halves of a surrogate pair).
QString startWithinBytes(const QString& text, qsizetype maxBytes);

// The longest file name, in bytes, that the folder's file system takes; NAME_MAX when the system cannot tell.
qsizetype fileNameLimitOf(const QString& folder);
qsizetype fileNameLimitOf(int folderDescriptor);

// "<base> (n)<ext>": ext from the last dot on, empty when there is none or the name starts with it. When that is
// longer than `maxBytes` in UTF-8, base is shortened to fit (at a whole character), keeping ext and the number; an
// ext so long that not one character of base would stay is not kept: the whole name is shortened before " (n)".
QString numberedFileName(const QString& fileName, int n, qsizetype maxBytes);

// Gives a file `name`, or else the first free numbered name from 2 to kMaxNumberedName within `nameLimit()` bytes
// (asked once, and only when `name` is taken): `take` tries one name and yields 0, or the errno of its failure. A name
// that exists (EEXIST) is passed over; any other failure ends the search. The name taken; nothing when none was, with
// the last failure's errno in `error`.
std::optional<QString> takeFreeName(const QString& name, const std::function<qsizetype()>& nameLimit,
    const std::function<int(const QString&)>& take, int& error);

// Moves a finished partial file to `finalPath`, or to the first free numbered name beside it (within the folder's
// name limit), never replacing a file, and dates it. Nothing when the partial is missing, every name is taken or the
// move fails.
std::optional<QString> promotePartial(
    const QString& partialPath, const QString& finalPath, const std::optional<QDateTime>& modified);

} // namespace tavelo
