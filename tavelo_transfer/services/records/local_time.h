#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace tavelo::lan {

// The stored form of a time in history records and resume sidecars: local time, ISO 8601 without a zone
// suffix, with milliseconds ("2025-03-01T14:05:09.123").
QString formatLocalTimestamp(const QDateTime& time);

// Reads a date text in the forms above (also with microseconds, a space for "T", a zone suffix, or a date
// alone); nothing when the text is not a date.
std::optional<QDateTime> parseTimestamp(const QString& text);

} // namespace tavelo::lan
