#include "format_utils.h"

#include "app_localizations.h"
#include "app_localizations_qml.h"
#include "shell/providers.h"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>

namespace tavelo::format {

namespace {

constexpr qint64 kKiB = 1024;
constexpr qint64 kMiB = kKiB * 1024;
constexpr qint64 kGiB = kMiB * 1024;
constexpr qint64 kTiB = kGiB * 1024;

// value / divisor (a power of two, so the quotient is exact) with `decimals` decimals, ties away from zero,
// computed in integers: printf and QString::number round ties to even.
QString fixed(qint64 value, qint64 divisor, int decimals)
{
    static constexpr std::array<qint64, 3> kScale{1, 10, 100};
    const qint64 scale = kScale[static_cast<std::size_t>(decimals)];
    qint64 whole = value / divisor;
    const qint64 rest = (value % divisor) * scale; // below 2^40 × 100
    qint64 fraction = rest / divisor;
    if (2 * (rest % divisor) >= divisor)
        ++fraction;
    if (fraction == scale) {
        ++whole;
        fraction = 0;
    }
    QString text = QString::number(whole);
    if (decimals > 0)
        text += QLatin1Char('.') + QString::number(fraction).rightJustified(decimals, QLatin1Char('0'));
    return text;
}

} // namespace

QString formatFileSize(qint64 bytes)
{
    if (bytes < 0)
        return QStringLiteral("0 B");
    if (bytes < kKiB)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < kMiB)
        return fixed(bytes, kKiB, 1) + QStringLiteral(" KB");
    if (bytes < kGiB)
        return fixed(bytes, kMiB, 1) + QStringLiteral(" MB");
    if (bytes < kTiB)
        return fixed(bytes, kGiB, 2) + QStringLiteral(" GB");
    return fixed(bytes, kTiB, 2) + QStringLiteral(" TB");
}

QString formatSpeed(qint64 bytesPerSecond)
{
    if (bytesPerSecond <= 0)
        return QStringLiteral("0 B/s");
    if (bytesPerSecond < kKiB)
        return QString::number(bytesPerSecond) + QStringLiteral(" B/s");
    if (bytesPerSecond < kMiB)
        return fixed(bytesPerSecond, kKiB, 1) + QStringLiteral(" KB/s");
    if (bytesPerSecond < kGiB)
        return fixed(bytesPerSecond, kMiB, 1) + QStringLiteral(" MB/s");
    return fixed(bytesPerSecond, kGiB, 1) + QStringLiteral(" GB/s");
}

QString formatDuration(std::chrono::microseconds duration)
{
    const qint64 s = std::chrono::duration_cast<std::chrono::seconds>(duration).count();
    if (s < 1)
        return QStringLiteral("< 1s");
    if (s < 60)
        return QStringLiteral("%1s").arg(s);
    const qint64 m = s / 60;
    if (m < 60)
        return QStringLiteral("%1m %2s").arg(m).arg(s % 60);
    return QStringLiteral("%1h %2m").arg(m / 60).arg(m % 60);
}

QString formatDate(const QDateTime& instant)
{
    static constexpr std::array<const char*, 12> kMonths{
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate date = instant.date();
    if (!date.isValid())
        return {};
    return QStringLiteral("%1 %2, %3")
        .arg(QLatin1String(kMonths[static_cast<std::size_t>(date.month() - 1)]))
        .arg(date.day())
        .arg(date.year());
}

QString formatTime(const QDateTime& instant)
{
    const QTime time = instant.time();
    return QStringLiteral("%1:%2")
        .arg(time.hour(), 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'));
}

QString formatDateTime(const QDateTime& instant)
{
    return formatDate(instant) + QLatin1Char(' ') + formatTime(instant);
}

namespace {

// The date in the locale's form for the skeleton "yMMMd"; formatDate when the locale's data cannot be had.
QString localizedDate(const QDate& date, const QString& localeName)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(localeName.toLatin1().constData());
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status))
        return formatDate(QDateTime(date, QTime(12, 0)));
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString("yMMMd"), status);
    if (U_FAILURE(status))
        return formatDate(QDateTime(date, QTime(12, 0)));
    icu::SimpleDateFormat formatter(pattern, locale, status);
    if (U_FAILURE(status))
        return formatDate(QDateTime(date, QTime(12, 0)));
    // The calendar date as given: noon of that day in UTC, written in UTC.
    formatter.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString("UTC")));
    const auto when = static_cast<UDate>(QDateTime(date, QTime(12, 0), Qt::UTC).toMSecsSinceEpoch());
    icu::UnicodeString out;
    formatter.format(when, out);
    return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

} // namespace

QString formatTimeAgo(const QDateTime& instant, const l10n::AppLocalizations& texts, const QDateTime& now)
{
    const qint64 diffMs = now.toMSecsSinceEpoch() - instant.toMSecsSinceEpoch();
    const qint64 minutes = diffMs / 60'000;
    const qint64 hours = diffMs / 3'600'000;
    const qint64 days = diffMs / 86'400'000;
    if (minutes < 1)
        return texts.updateSettingsJustNow();
    if (hours < 1)
        return texts.updateSettingsMinutesAgo(minutes);
    if (days < 1)
        return texts.updateSettingsHoursAgo(hours);
    if (days < 30)
        return texts.updateSettingsDaysAgo(days);
    return localizedDate(instant.date(), texts.localeName());
}

QString formatFingerprint(const QString& fingerprint, int maxGroups)
{
    QString digits;
    digits.reserve(fingerprint.size());
    for (const QChar c : fingerprint) {
        const char16_t u = c.unicode();
        if ((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F'))
            digits += c.toUpper();
    }
    QStringList groups;
    for (qsizetype start = 0; start < digits.size() && groups.size() < maxGroups; start += 4)
        groups << digits.mid(start, 4);
    return groups.join(QLatin1Char('-'));
}

namespace {

qint64 clampToInt64(double value)
{
    if (!(value == value))
        return 0;
    if (value >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (value <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(value);
}

} // namespace

QString FormatUtilsQml::formatFileSize(double bytes) const
{
    return format::formatFileSize(clampToInt64(bytes));
}

QString FormatUtilsQml::formatSpeed(double bytesPerSecond) const
{
    return format::formatSpeed(clampToInt64(bytesPerSecond));
}

QString FormatUtilsQml::formatDuration(double milliseconds) const
{
    return format::formatDuration(std::chrono::microseconds(clampToInt64(milliseconds * 1000.0)));
}

const l10n::AppLocalizations& installedTexts()
{
    const auto* registry = shell::Providers::installed();
    const auto* qmlTexts = registry ? qobject_cast<const l10n::AppLocalizationsQml*>(registry->texts()) : nullptr;
    if (qmlTexts)
        return *qmlTexts->texts();
    static const auto english = l10n::lookupAppLocalizations(QStringLiteral("en"));
    return *english;
}

QString FormatUtilsQml::formatTimeAgo(const QDateTime& instant) const
{
    return format::formatTimeAgo(instant, installedTexts());
}

} // namespace tavelo::format
