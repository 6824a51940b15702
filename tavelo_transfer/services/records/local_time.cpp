/*
 * Writes times as local text to the millisecond and reads ISO 8601 text back, taking one without a
 * zone as local.
 */
#include "local_time.h"

namespace tavelo::lan {

QString formatLocalTimestamp(const QDateTime& time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

std::optional<QDateTime> parseTimestamp(const QString& text)
{
    const QDateTime parsed = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

} // namespace tavelo::lan
