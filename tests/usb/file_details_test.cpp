// The details' kinds and formatters in English and German, the date under fixed time zones, and the panel model
// that the view reads.
#include "app_localizations.h"
#include "usb/ui/file_details_panel.h"
#include "usb/ui/usb_l10n.h"
#include "usb/ui/usb_view_rules.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>

namespace tavelo::usb {
namespace {

// Pins the texts that a file's details show: size, exact byte count, kind, date and number of
// items. Tables feed the static formatters of FileDetails, and later tests expect the same texts
// from FileDetails::of and from FileDetailsPanelModel, which follows its entry, child count and
// language. Expected dates depend on the TZ variable of the whole process, so those checks run
// inside a TimeZone guard.
const FileDetailsText kEnglish = usb_l10n::fileDetailsText(l10n::lookupAppLocalizations(QStringLiteral("en")));
const FileDetailsText kGerman = usb_l10n::fileDetailsText(l10n::lookupAppLocalizations(QStringLiteral("de")));

// In a failure message this looks like a plain space, so two texts that seem equal there can
// differ in this character.
const QString nbsp = QString(QChar(0x00A0));

// The groups joined by no-break spaces.
QString grouped(const QStringList& groups)
{
    return groups.join(nbsp);
}

// The defaults describe a plain 10-byte file; the fixed time of 1700000000 is what the date checks
// on an entry rely on.
AndroidFsEntry entry(const QString& name, qint64 size = 10, bool isDirectory = false, bool isSymlink = false)
{
    return AndroidFsEntry{QStringLiteral("/sdcard/Download/") + name, size, QDateTime::fromSecsSinceEpoch(1700000000),
        isDirectory, isSymlink};
}

// The unit is chosen from the byte count before rounding, so 1'048'575 is 1024 KB and not 1.0 MB.
// KB are rounded to whole numbers (1535 gives 1, 1536 gives 2), MB have one decimal and GB two. A
// negative size reads as 0 B, and GB is kept for larger sizes: 1536.00 GB.
TEST(FileDetails, formatsSizesInBase1024)
{
    const struct {
        qint64 bytes;
        const char* english;
        const char* german;
    } cases[] = {
        {-5, "0 B", "0 B"},
        {0, "0 B", "0 B"},
        {1023, "1023 B", "1023 B"},
        {1024, "1 KB", "1 KB"},
        {1535, "1 KB", "1 KB"},
        {1536, "2 KB", "2 KB"},
        {1'048'575, "1024 KB", "1024 KB"},
        {1'048'576, "1.0 MB", "1,0 MB"},
        {1'572'864, "1.5 MB", "1,5 MB"},
        {1'073'741'823, "1024.0 MB", "1024,0 MB"},
        {1'073'741'824, "1.00 GB", "1,00 GB"},
        {1'649'267'441'664, "1536.00 GB", "1536,00 GB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileDetails::formatSize(c.bytes, kEnglish), QString::fromUtf8(c.english)) << c.bytes;
        EXPECT_EQ(FileDetails::formatSize(c.bytes, kGerman), QString::fromUtf8(c.german)) << c.bytes;
    }
}

TEST(FileDetails, groupsExactDigitsWithNoBreakSpaces)
{
    EXPECT_EQ(FileDetails::formatExact(0), QStringLiteral("0"));
    EXPECT_EQ(FileDetails::formatExact(999), QStringLiteral("999"));
    EXPECT_EQ(FileDetails::formatExact(1000), QStringLiteral("1") + nbsp + QStringLiteral("000"));
    EXPECT_EQ(FileDetails::formatExact(-1000), QStringLiteral("-1") + nbsp + QStringLiteral("000"));
    EXPECT_EQ(FileDetails::formatExact(123456789), grouped({"123", "456", "789"}));
    // The smallest qint64 has no positive counterpart in its type, so a formatter that simply
    // negated the number before grouping would overflow here.
    EXPECT_EQ(FileDetails::formatExact(std::numeric_limits<qint64>::min()),
        grouped({"-9", "223", "372", "036", "854", "775", "808"}));
}

// The link check wins over the folder check, and both win over the extension: Camera.jpg is a
// folder and a link and reads as a link. Extensions match in either case, and data.JSON shows its
// extension in lower case. A leading dot or a dot at the end gives no extension.
TEST(FileDetails, kindsByExtensionWithSymlinksAndFoldersFirst)
{
    const struct {
        AndroidFsEntry entry;
        const char* english;
    } cases[] = {
        {entry(QStringLiteral("IMG_1.JPG")), "JPEG image"},
        {entry(QStringLiteral("clip.mov")), "QuickTime video"},
        {entry(QStringLiteral("voice.opus")), "Ogg audio"},
        {entry(QStringLiteral("REPORT.PDF")), "PDF document"},
        {entry(QStringLiteral("budget.xlsx")), "Spreadsheet"},
        {entry(QStringLiteral("notes.txt")), "Text"},
        {entry(QStringLiteral("data.JSON")), "json data"},
        {entry(QStringLiteral("backup.7z")), "7z archive"},
        {entry(QStringLiteral("archive.tar.gz")), "Archive"},
        {entry(QStringLiteral("app.apk")), "Android app"},
        {entry(QStringLiteral("song.mid")), "mid file"},
        {entry(QStringLiteral("README")), "File"},
        {entry(QStringLiteral(".bashrc")), "File"},
        {entry(QStringLiteral("notes.")), "File"},
        {entry(QStringLiteral("DCIM"), 4096, true), "Folder"},
        {entry(QStringLiteral("photo.jpg"), 10, false, true), "Symbolic link"},
        {entry(QStringLiteral("Camera.jpg"), 4096, true, true), "Symbolic link"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileDetails::kindOf(c.entry, kEnglish), QString::fromUtf8(c.english)) << c.entry.path.toStdString();
    EXPECT_EQ(FileDetails::kindOf(entry(QStringLiteral("REPORT.PDF")), kGerman),
        l10n::lookupAppLocalizations(QStringLiteral("de"))->usbKindDocument(QStringLiteral("PDF")));
}

// Runs with TZ set to `zone`, and puts the previous value back.
class TimeZone {
public:
    // The old value is read in the initialisers, before the body overwrites it. qgetenv returns an
    // empty array both for an unset and for an empty variable, so _had keeps the two apart.
    explicit TimeZone(const char* zone)
        : _old(qgetenv("TZ"))
        , _had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        // Makes the C library read TZ again; changing the variable alone does not promise that.
        tzset();
    }
    ~TimeZone()
    {
        // An unset variable has to be removed and not set to empty, because glibc takes an empty
        // TZ as UTC.
        _had ? qputenv("TZ", _old) : qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray _old;
    bool _had;
};

TEST(FileDetails, datesInLocalTimeOnA24HourClock)
{
    {
        const TimeZone zone("Europe/Berlin");
        // 1700000000 is 22:13 UTC: one hour later in Berlin in winter, and five hours earlier in
        // New York below. 1688169600 is midnight UTC and shows 02:00, two hours ahead.
        EXPECT_EQ(
            FileDetails::formatDate(QDateTime::fromSecsSinceEpoch(1700000000)), QStringLiteral("14/11/2023 23:13"));
        EXPECT_EQ(
            FileDetails::formatDate(QDateTime::fromSecsSinceEpoch(1688169600)), QStringLiteral("01/07/2023 02:00"))
            << "summer time";
    }
    {
        const TimeZone zone("America/New_York");
        EXPECT_EQ(
            FileDetails::formatDate(QDateTime::fromSecsSinceEpoch(1700000000)), QStringLiteral("14/11/2023 17:13"));
        // Day and month are padded to two digits, but a three-digit year is not padded. The time
        // is given as local time, so no zone offset enters.
        EXPECT_EQ(FileDetails::formatDate(QDateTime(QDate(987, 3, 4), QTime(9, 5))), QStringLiteral("04/03/987 09:05"));
    }
    EXPECT_EQ(FileDetails::formatDate(QDateTime()), QString());
}

TEST(FileDetails, detailsOfAFileAndAFolder)
{
    const TimeZone zone("UTC");
    // 2'500'000 / 1'048'576 is about 2.38, hence 2.4 MB, while the exact text keeps all digits.
    const FileDetails photo = FileDetails::of(entry(QStringLiteral("IMG_1.jpg"), 2'500'000), kEnglish);
    EXPECT_EQ(photo.name, QStringLiteral("IMG_1.jpg"));
    EXPECT_EQ(photo.location, QStringLiteral("/sdcard/Download/IMG_1.jpg"));
    EXPECT_EQ(photo.kind, QStringLiteral("JPEG image"));
    EXPECT_EQ(photo.size, QStringLiteral("2.4 MB"));
    EXPECT_EQ(photo.exact, grouped({"2", "500", "000 bytes"}));
    EXPECT_EQ(photo.modified, QStringLiteral("14/11/2023 22:13"));
    EXPECT_EQ(FileDetails::of(entry(QStringLiteral("one.bin"), 1), kEnglish).exact, QStringLiteral("1 byte"));

    const FileDetails folder = FileDetails::of(entry(QStringLiteral("Camera"), 4096, true), kEnglish);
    EXPECT_EQ(folder.kind, QStringLiteral("Folder"));
    // The 4096 given for the folder must not appear as its size, so both optional texts stay
    // unset.
    EXPECT_FALSE(folder.size);
    EXPECT_FALSE(folder.exact);

    EXPECT_EQ(FileDetails::formatChildCount(0, kEnglish), QStringLiteral("Empty"));
    EXPECT_EQ(FileDetails::formatChildCount(-1, kEnglish), QStringLiteral("Empty"));
    EXPECT_EQ(FileDetails::formatChildCount(1, kEnglish), QStringLiteral("1 item"));
    EXPECT_EQ(FileDetails::formatChildCount(12, kEnglish), QStringLiteral("12 items"));
}

TEST(FileDetailsPanelModel, folderSizeIsCalculatingUntilCountedAndFilesHaveAnExactSize)
{
    FileDetailsPanelModel model;
    EXPECT_FALSE(model.hasEntry());

    model.setEntry(QVariant::fromValue(entry(QStringLiteral("Camera"), 4096, true)));
    EXPECT_TRUE(model.isFolder());
    EXPECT_EQ(model.sizeText(), QStringLiteral("Calculating..."));
    EXPECT_EQ(model.exactText(), QString());
    // A count of 0 is a finished count and replaces the waiting text with Empty.
    model.setChildCount(0);
    EXPECT_EQ(model.sizeText(), QStringLiteral("Empty"));
    model.setChildCount(3);
    EXPECT_EQ(model.sizeText(), QStringLiteral("3 items"));

    model.setChildCount(-1);
    model.setEntry(QVariant::fromValue(entry(QStringLiteral("a.pdf"), 1000)));
    EXPECT_EQ(model.sizeText(), QStringLiteral("1000 B"));
    EXPECT_EQ(model.exactText(), grouped({"1", "000 bytes"}));
    // Only the language changes; the model must build its texts again without a new setEntry.
    model.setLanguage(QStringLiteral("de"));
    EXPECT_EQ(model.exactText(), grouped({"1", "000 Byte"}));

    // An invalid QVariant clears the entry, after which the texts are empty.
    model.setEntry(QVariant());
    EXPECT_FALSE(model.hasEntry());
    EXPECT_EQ(model.name(), QString());
}

// The selection ends before the last dot, so archive.tar.gz selects the 11 characters of
// archive.tar. A name whose only dot comes first is selected whole. The answer loses blanks at its
// ends but keeps those inside, and blanks alone give an empty name.
TEST(NameDialogRules, selectsTheBaseNameAndTrimsTheAnswer)
{
    const struct {
        const char* initial;
        int selected;
    } cases[] = {{"photo.jpg", 5}, {"archive.tar.gz", 11}, {".nomedia", 8}, {"New folder", 10}, {"notes.", 5}, {"", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(nameSelectionLength(QString::fromUtf8(c.initial)), c.selected) << c.initial;
    EXPECT_EQ(submittedName(QStringLiteral("  a b.txt \t")), QStringLiteral("a b.txt"));
    EXPECT_EQ(submittedName(QStringLiteral("   ")), QString());
}

} // namespace
} // namespace tavelo::usb
