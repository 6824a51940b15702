/*
 * Builds the display texts for one phone entry and holds the formatters behind them.
 * FileDetails::of fills the record: the kind comes from the entry's flags first and from the
 * name's extension otherwise, while sizes are set for non-folders only. Words and units come from
 * the FileDetailsText passed in, but the date layout and the grouping of digits are fixed here.
 * Nothing is kept between calls except the constant extension table.
 */
#include "file_details.h"

#include <QHash>

#include <cstdint>

namespace tavelo::usb {

namespace {

constexpr qint64 kKiB = 1024;
constexpr qint64 kMiB = 1024 * kKiB;
constexpr qint64 kGiB = 1024 * kMiB;

// Expects the extension as extensionOf returns it, lower-cased and without its dot, because the
// table lookup is case-sensitive.
QString kindForExtension(const QString& ext, const FileDetailsText& t)
{
    // The two archive groups differ in their text: archiveFormat names the format ("zip" gives
    // "ZIP"), while archive uses one fixed text for tar, gz and tgz.
    enum class Group { image, video, audio, document, spreadsheet, text, data, archive, archiveFormat, androidApp };
    struct Kind {
        Group group;
        const char* format;
    };
    // A null format marks a kind whose text either takes no format or shows the extension itself.
    // A new row needs a lower-case key to be found.
    static const QHash<QString, Kind> table = {
        {QStringLiteral("jpg"), {Group::image, "JPEG"}},
        {QStringLiteral("jpeg"), {Group::image, "JPEG"}},
        {QStringLiteral("jpe"), {Group::image, "JPEG"}},
        {QStringLiteral("png"), {Group::image, "PNG"}},
        {QStringLiteral("gif"), {Group::image, "GIF"}},
        {QStringLiteral("webp"), {Group::image, "WebP"}},
        {QStringLiteral("heic"), {Group::image, "HEIC"}},
        {QStringLiteral("heif"), {Group::image, "HEIC"}},
        {QStringLiteral("dng"), {Group::image, "RAW"}},
        {QStringLiteral("raw"), {Group::image, "RAW"}},
        {QStringLiteral("mp4"), {Group::video, "MP4"}},
        {QStringLiteral("mov"), {Group::video, "QuickTime"}},
        {QStringLiteral("mkv"), {Group::video, "Matroska"}},
        {QStringLiteral("3gp"), {Group::video, "3GP"}},
        {QStringLiteral("mp3"), {Group::audio, "MP3"}},
        {QStringLiteral("wav"), {Group::audio, "WAV"}},
        {QStringLiteral("m4a"), {Group::audio, "AAC"}},
        {QStringLiteral("ogg"), {Group::audio, "Ogg"}},
        {QStringLiteral("opus"), {Group::audio, "Ogg"}},
        {QStringLiteral("pdf"), {Group::document, "PDF"}},
        {QStringLiteral("doc"), {Group::document, "Word"}},
        {QStringLiteral("docx"), {Group::document, "Word"}},
        {QStringLiteral("xls"), {Group::spreadsheet, nullptr}},
        {QStringLiteral("xlsx"), {Group::spreadsheet, nullptr}},
        {QStringLiteral("odt"), {Group::document, "OpenDocument"}},
        {QStringLiteral("txt"), {Group::text, nullptr}},
        {QStringLiteral("log"), {Group::text, nullptr}},
        {QStringLiteral("json"), {Group::data, nullptr}},
        {QStringLiteral("xml"), {Group::data, nullptr}},
        {QStringLiteral("csv"), {Group::data, nullptr}},
        {QStringLiteral("zip"), {Group::archiveFormat, "ZIP"}},
        {QStringLiteral("rar"), {Group::archiveFormat, "RAR"}},
        {QStringLiteral("7z"), {Group::archiveFormat, "7z"}},
        {QStringLiteral("tar"), {Group::archive, nullptr}},
        {QStringLiteral("gz"), {Group::archive, nullptr}},
        {QStringLiteral("tgz"), {Group::archive, nullptr}},
        {QStringLiteral("apk"), {Group::androidApp, nullptr}},
    };
    if (ext.isEmpty())
        return t.file;
    const auto it = table.constFind(ext);
    // An unknown extension is still shown, through the generic text that carries it.
    if (it == table.constEnd())
        return t.fileExt(ext);
    // With a null format the extension stands in, so "csv" reaches t.data as "csv". The groups
    // with a fixed text ignore the value.
    const QString format = it->format ? QString::fromLatin1(it->format) : ext;
    switch (it->group) {
    case Group::image:
        return t.image(format);
    case Group::video:
        return t.video(format);
    case Group::audio:
        return t.audio(format);
    case Group::document:
        return t.document(format);
    case Group::spreadsheet:
        return t.spreadsheet;
    case Group::text:
        return t.text;
    case Group::data:
        return t.data(format);
    case Group::archive:
        return t.archive;
    case Group::archiveFormat:
        return t.archiveFormat(format);
    case Group::androidApp:
        return t.androidApp;
    }
    // Reached only if a group has no case above; it keeps every path returning a text.
    return t.fileExt(ext);
}

// QString::number writes "." whatever the system's locale, so this replacement is what adapts the
// number to the language.
QString withSeparator(QString number, const FileDetailsText& texts)
{
    return number.replace(QLatin1Char('.'), texts.decimalSeparator);
}

} // namespace

FileDetails FileDetails::of(const AndroidFsEntry& entry, const FileDetailsText& texts)
{
    FileDetails details;
    details.name = entry.name();
    details.location = entry.path;
    details.kind = kindOf(entry, texts);
    // Folders leave both sizes unset, which differs from a file of zero bytes: that one reads "0"
    // with its unit.
    if (!entry.isDirectory) {
        details.size = formatSize(entry.size, texts);
        // The raw count goes along with the grouped digits because the plural form can't be chosen
        // from the formatted text.
        details.exact = texts.exactBytes(entry.size, formatExact(entry.size));
    }
    details.modified = formatDate(entry.modified);
    return details;
}

QString FileDetails::kindOf(const AndroidFsEntry& entry, const FileDetailsText& texts)
{
    // Tested before the folder flag, so an entry with both flags set reads as a link.
    if (entry.isSymlink)
        return texts.symlink;
    if (entry.isDirectory)
        return texts.folder;
    return kindForExtension(extensionOf(entry.name()), texts);
}

QString FileDetails::extensionOf(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Position 0 means a hidden name such as ".nomedia", and -1 means no dot or an empty name;
    // neither has an extension. Of "backup.tar.gz" only "gz" is taken.
    if (dot <= 0 || dot == name.size() - 1)
        return {};
    return name.mid(dot + 1).toLower();
}

QString FileDetails::formatSize(qint64 bytes, const FileDetailsText& texts)
{
    const auto number = [](double value, int decimals) { return QString::number(value, 'f', decimals); };
    if (bytes < 0)
        return QStringLiteral("0 ") + texts.unitB;
    if (bytes < kKiB)
        return QString::number(bytes) + QLatin1Char(' ') + texts.unitB;
    // Integer rounding with a half going up: 1536 + 512 = 2048, divided by 1024, gives 2, while
    // 1535 gives 1.
    if (bytes < kMiB)
        return QString::number((bytes + kKiB / 2) / kKiB) + QLatin1Char(' ') + texts.unitKB;
    // The conversion to double comes before the division, which would otherwise drop the fraction:
    // 1572864 bytes give 1.5.
    if (bytes < kGiB)
        return withSeparator(number(double(bytes) / kMiB, 1), texts) + QLatin1Char(' ') + texts.unitMB;
    return withSeparator(number(double(bytes) / kGiB, 2), texts) + QLatin1Char(' ') + texts.unitGB;
}

QString FileDetails::formatExact(qint64 bytes)
{
    // The magnitude as unsigned, so that the most negative value has one too.
    const std::uint64_t magnitude = bytes < 0 ? std::uint64_t(0) - std::uint64_t(bytes) : std::uint64_t(bytes);
    const QString digits = QString::number(magnitude);
    QString out;
    // Room for the digits, the separators and a sign, so that appending need not grow the string.
    out.reserve(digits.size() + digits.size() / 3 + 1);
    if (bytes < 0)
        out += QLatin1Char('-');
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A separator goes in wherever the digits left are a multiple of three: "1234567" gets one
        // at i = 1 (6 left) and at i = 4 (3 left). The test i > 0 keeps "123456" from starting
        // with one.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += QChar(0x00A0);
        out += digits[i];
    }
    return out;
}

QString FileDetails::formatDate(const QDateTime& time)
{
    // An invalid time has no usable date or clock fields to print.
    if (!time.isValid())
        return {};
    const QDateTime local = time.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    // Each arg fills the lowest-numbered marker left, so the calls must stay in this order. All
    // fields but the year are padded to two digits: 5 March 2024, 9:07 reads "05/03/2024 09:07".
    return QStringLiteral("%1/%2/%3 %4:%5")
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.year())
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'));
}

QString FileDetails::formatChildCount(qint64 count, const FileDetailsText& texts)
{
    // A negative count also reads as empty, so itemCount receives only counts of 1 or more.
    return count < 1 ? texts.folderEmpty : texts.itemCount(count);
}

} // namespace tavelo::usb
