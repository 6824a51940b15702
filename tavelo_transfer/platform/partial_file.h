#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

#include <sys/stat.h>

namespace tavelo {

// The highest number a taken file name is tried with ("name (9999).ext").
constexpr int kMaxNumberedName = 9999;

// `when` as a file's access and modification times, for utimensat/futimens.
void fileTimesOf(const QDateTime& when, timespec (&times)[2]);

// "<base> (n)<ext>": ext from the last dot on, empty when there is none or the name starts with it.
QString numberedFileName(const QString& fileName, int n);

// Moves a finished partial file to `finalPath`, or to the first free numbered name beside it, never replacing a
// file, and dates it. Nothing when the partial is missing, every name is taken or the move fails.
std::optional<QString> promotePartial(
    const QString& partialPath, const QString& finalPath, const std::optional<QDateTime>& modified);

} // namespace tavelo
