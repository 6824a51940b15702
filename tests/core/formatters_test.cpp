/*
 * Pins the exact texts that the format functions produce for sizes, speeds, durations, dates, ages
 * and fingerprints. Most tests are tables of input and expected text, with rows placed on both
 * sides of each threshold, and they print the failing input. Sizes and speeds are rounded, while
 * durations and ages are cut to whole units. Ages are measured against a fixed "now" passed in by
 * the test, so the results do not depend on the clock.
 */
#include "app_localizations.h"
#include "shell/format_utils.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

using namespace tavelo;
using namespace tavelo::format;
using namespace std::chrono_literals;

namespace {

TEST(FormatFileSize, UnitsThresholdsAndRounding)
{
    constexpr qint64 kTiB = 1024LL * 1024 * 1024 * 1024;
    // The unit is chosen from the byte count before rounding: 1'048'575 is below 1 MB, so it is
    // divided by 1024 to 1023.999 and shown as 1024.0 KB. Negative sizes count as zero, and TB is
    // the last unit however large the number gets.
    const std::pair<qint64, const char*> cases[] = {
        {-5, "0 B"},
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KB"},
        {1280, "1.3 KB"}, // exactly 1.25: ties go away from zero
        {1536, "1.5 KB"},
        {1'048'575, "1024.0 KB"}, // no digit grouping, no promotion to MB
        {1'048'576, "1.0 MB"},
        {1'073'741'823, "1024.0 MB"},
        {1'073'741'824, "1.00 GB"},
        {1'207'959'552, "1.13 GB"}, // exactly 1.125 GB: two decimals, the tie goes up
        {1'099'511'627'775, "1024.00 GB"},
        {kTiB, "1.00 TB"},
        {kTiB * 1024, "1024.00 TB"},
        {std::numeric_limits<qint64>::max(), "8388608.00 TB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(formatFileSize(bytes), QString::fromLatin1(text)) << bytes;
}

TEST(FormatSpeed, UnitsThresholdsAndRounding)
{
    // GB/s is the last unit here, so 1024 times 1 GB/s stays "1024.0 GB/s" where a size would move
    // on to TB.
    const std::pair<qint64, const char*> cases[] = {
        {0, "0 B/s"},
        {-1, "0 B/s"},
        {1, "1 B/s"},
        {1023, "1023 B/s"},
        {1280, "1.3 KB/s"},
        {2'359'296, "2.3 MB/s"}, // exactly 2.25
        {1'073'741'824, "1.0 GB/s"}, // one decimal, unlike sizes
        {1'099'511'627'776, "1024.0 GB/s"},
    };
    for (const auto& [speed, text] : cases)
        EXPECT_EQ(formatSpeed(speed), QString::fromLatin1(text)) << speed;
}

TEST(FormatDuration, TruncatesToWholeUnits)
{
    // At most two units are shown and the rest is dropped: 90'061 s is 25 h, 1 min and 1 s, giving
    // "25h 1m". Hours do not roll over into days, and anything under a second, negative values
    // included, is "< 1s".
    const std::pair<std::chrono::microseconds, const char*> cases[] = {
        {-5s, "< 1s"},
        {500ms, "< 1s"},
        {999'999us, "< 1s"},
        {1s, "1s"},
        {59'900ms, "59s"},
        {60s, "1m 0s"},
        {3599s, "59m 59s"},
        {3600s, "1h 0m"},
        {90'061s, "25h 1m"},
    };
    for (const auto& [duration, text] : cases)
        EXPECT_EQ(formatDuration(duration), QString::fromLatin1(text)) << duration.count();
}

TEST(FormatDate, FixedEnglishFormsInTheInstantsOwnZone)
{
    // The 59 seconds show that the time is cut to the minute, not rounded up to 09:08.
    const QDateTime morning(QDate(2024, 3, 5), QTime(9, 7, 59), Qt::UTC);
    EXPECT_EQ(formatDate(morning), "Mar 5, 2024");
    EXPECT_EQ(formatTime(morning), "09:07");
    EXPECT_EQ(formatDateTime(morning), "Mar 5, 2024 09:07");
    EXPECT_EQ(formatTime(QDateTime(QDate(2024, 12, 31), QTime(0, 0), Qt::UTC)), "00:00");
    EXPECT_EQ(formatDate(QDateTime(QDate(2024, 12, 31), QTime(23, 0), Qt::UTC)), "Dec 31, 2024");
    // No conversion: a local instant keeps its own day and hour.
    const QDateTime offset(QDate(2024, 1, 1), QTime(23, 30), QTimeZone(5 * 3600));
    // Converted to UTC, this instant would read 18:30.
    EXPECT_EQ(formatDateTime(offset), "Jan 1, 2024 23:30");
}

TEST(FormatTimeAgo, Thresholds)
{
    // Expected texts come from the same localization object, so the table tests the thresholds and
    // not the wording.
    const auto en = l10n::lookupAppLocalizations(QStringLiteral("en"));
    const QDateTime now(QDate(2024, 6, 15), QTime(12, 0), Qt::UTC);
    // Keys are seconds before now, so negative ones lie in the future. Units are cut, not rounded:
    // 29 days and 23 hours is still 29 days.
    const std::pair<qint64, QString> cases[] = {
        {59, en->updateSettingsJustNow()},
        {60, en->updateSettingsMinutesAgo(1)},
        {59 * 60 + 59, en->updateSettingsMinutesAgo(59)},
        {3600, en->updateSettingsHoursAgo(1)},
        {23 * 3600 + 59 * 60, en->updateSettingsHoursAgo(23)},
        {24 * 3600, en->updateSettingsDaysAgo(1)},
        {29 * 86400 + 23 * 3600, en->updateSettingsDaysAgo(29)},
        {-600, en->updateSettingsJustNow()}, // ten minutes in the future
        {-40 * 86400, en->updateSettingsJustNow()},
    };
    for (const auto& [secondsAgo, text] : cases)
        EXPECT_EQ(formatTimeAgo(now.addSecs(-secondsAgo), *en, now), text) << secondsAgo;
    EXPECT_EQ(en->updateSettingsDaysAgo(1), "1 day ago");
}

TEST(FormatTimeAgo, FromThirtyDaysTheDateInTheTextsLanguage)
{
    const QDateTime now(QDate(2024, 6, 15), QTime(12, 0), Qt::UTC);
    // Exactly 30 days is the first age shown as a date; the table above ends just short of it.
    const QDateTime then = now.addDays(-30); // May 16, 2024
    EXPECT_EQ(formatTimeAgo(then, *l10n::lookupAppLocalizations(QStringLiteral("en")), now), "May 16, 2024");
    EXPECT_EQ(formatTimeAgo(then, *l10n::lookupAppLocalizations(QStringLiteral("de")), now), "16. Mai 2024");
    // The date is the instant's own: late evening in a zone east of UTC stays on its day.
    const QDateTime east(QDate(2024, 3, 5), QTime(23, 30), QTimeZone(9 * 3600));
    EXPECT_EQ(formatTimeAgo(east, *l10n::lookupAppLocalizations(QStringLiteral("en")), now), "Mar 5, 2024");
}

TEST(FormatFingerprint, GroupsOfFourUpToTheLimit)
{
    const QString full64 = QString(QStringLiteral("0123456789abcdef")).repeated(4);
    // Only hex digits are kept, in upper case, and then grouped: "AB cd-EF gh 12" loses its
    // separators and "gh", leaving ABCDEF12. A last group may be short, and digits beyond
    // maxGroups are dropped, so the nine-byte input loses its "AA" at four groups.
    const struct {
        QString input;
        int maxGroups;
        QString text;
    } cases[] = {
        {"ab:cd:ef:01:23:45:67:89:aa", 4, "ABCD-EF01-2345-6789"},
        {"ab:cd:ef:01:23:45:67:89:aa", 16, "ABCD-EF01-2345-6789-AA"},
        {"abcdef", 4, "ABCD-EF"},
        {"xyz: -", 4, ""},
        {"", 4, ""},
        {"AB cd-EF gh 12", 4, "ABCD-EF12"},
        {"abcd", 0, ""},
        {full64, 16, QString(QStringLiteral("0123-4567-89AB-CDEF-")).repeated(4).chopped(1)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatFingerprint(c.input, c.maxGroups), c.text) << c.input.toStdString();
    // Without a second argument the limit is four groups.
    EXPECT_EQ(formatFingerprint(QStringLiteral("ab:cd:ef:01:23:45:67:89:aa")), "ABCD-EF01-2345-6789");
}

} // namespace
