#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>

namespace tavelo::l10n {
class AppLocalizations;
}

namespace tavelo::format {

// How every screen writes sizes, speeds, durations, instants and fingerprints. Every input gives a text; units,
// duration letters, month names and separators are the same in every language, only formatTimeAgo is localised.
// Decimals round half away from zero on the exact quotient (1280 bytes read "1.3 KB"); no digit grouping.

// "0 B" below 0, "<n> B" below 1024, then KB and MB with one decimal, GB and TB with two.
QString formatFileSize(qint64 bytes);
// "0 B/s" at 0 or below, "<n> B/s" below 1024, then KB/s, MB/s and GB/s with one decimal.
QString formatSpeed(qint64 bytesPerSecond);
// Truncated: "< 1s", "59s", "1m 0s", "59m 59s", "1h 0m", "25h 1m" (hours are never folded into days).
QString formatDuration(std::chrono::microseconds duration);
// "Mar 5, 2024", "09:07", "Mar 5, 2024 09:07": the instant as it is, in its own zone.
QString formatDate(const QDateTime& instant);
QString formatTime(const QDateTime& instant);
QString formatDateTime(const QDateTime& instant);
// "just now" (also for every future instant), "<n> min ago", "<n> h ago", "<n> days ago"; from 30 days on the
// instant's date in the texts' language (its usual order of day, abbreviated month and year).
QString formatTimeAgo(const QDateTime& instant, const l10n::AppLocalizations& texts,
    const QDateTime& now = QDateTime::currentDateTimeUtc());
// The hexadecimal digits upper-cased in groups of four joined by "-", at most maxGroups groups.
QString formatFingerprint(const QString& fingerprint, int maxGroups = 4);

// The texts of the installed Providers registry, English without one (for the QML-facing objects).
const l10n::AppLocalizations& installedTexts();

// The formatters for QML as the singleton `FormatUtils` of Tavelo.App. formatTimeAgo uses the texts of the
// installed Providers registry (English without one).
class FormatUtilsQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(FormatUtils)
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE QString formatFileSize(double bytes) const;
    Q_INVOKABLE QString formatSpeed(double bytesPerSecond) const;
    Q_INVOKABLE QString formatDuration(double milliseconds) const;
    Q_INVOKABLE QString formatDate(const QDateTime& instant) const { return format::formatDate(instant); }
    Q_INVOKABLE QString formatTime(const QDateTime& instant) const { return format::formatTime(instant); }
    Q_INVOKABLE QString formatDateTime(const QDateTime& instant) const { return format::formatDateTime(instant); }
    Q_INVOKABLE QString formatTimeAgo(const QDateTime& instant) const;
    Q_INVOKABLE QString formatFingerprint(const QString& fingerprint, int maxGroups = 4) const
    {
        return format::formatFingerprint(fingerprint, maxGroups);
    }
};

} // namespace tavelo::format
