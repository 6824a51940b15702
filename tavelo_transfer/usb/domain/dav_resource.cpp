/*
 * Turns one phone file entry into the values a WebDAV answer reports about it: a media type
 * guessed from its name, an entity tag and the assembled record. The tag is not computed while the
 * record is built: fromEntry takes it as a finished string, so the generation and the weak or
 * strong choice are settled beforehand, with isRecentlyModified as the test for that choice.
 */
#include "dav_resource.h"

#include <QHash>

namespace tavelo::usb {

QString guessContentType(const QString& name)
{
    static const QHash<QString, QString> kTypes = {
        {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("png"), QStringLiteral("image/png")},
        {QStringLiteral("gif"), QStringLiteral("image/gif")},
        {QStringLiteral("heic"), QStringLiteral("image/heic")},
        {QStringLiteral("webp"), QStringLiteral("image/webp")},
        {QStringLiteral("mp4"), QStringLiteral("video/mp4")},
        {QStringLiteral("mov"), QStringLiteral("video/quicktime")},
        {QStringLiteral("mp3"), QStringLiteral("audio/mpeg")},
        {QStringLiteral("pdf"), QStringLiteral("application/pdf")},
        {QStringLiteral("txt"), QStringLiteral("text/plain")},
        {QStringLiteral("log"), QStringLiteral("text/plain")},
        {QStringLiteral("json"), QStringLiteral("application/json")},
        {QStringLiteral("zip"), QStringLiteral("application/zip")},
        {QStringLiteral("apk"), QStringLiteral("application/vnd.android.package-archive")},
    };
    // A leading dot counts here, so ".jpg" is an image, whereas FileDetails::extensionOf finds no
    // extension in it. A trailing dot leaves an empty key, which falls to the default.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return QStringLiteral("application/octet-stream");
    return kTypes.value(name.mid(dot + 1).toLower(), QStringLiteral("application/octet-stream"));
}

QString entityTag(const AndroidFsEntry& entry, quint64 generation, bool weak)
{
    // Generation 10, second 255 and 4096 bytes give "a-ff-1000", or W/"a-ff-1000-w" when weak.
    const QString value = QString::number(generation, 16) + QLatin1Char('-')
        + QString::number(entry.modified.toSecsSinceEpoch(), 16) + QLatin1Char('-') + QString::number(entry.size, 16);
    // A weak tag's value is not the strong one's: bytes changed unseen while it was weak keep the strong tag's inputs.
    return weak ? QStringLiteral("W/\"") + value + QStringLiteral("-w\"") : QLatin1Char('"') + value + QLatin1Char('"');
}

bool isRecentlyModified(const AndroidFsEntry& entry, const QDateTime& now)
{
    // Both sides are whole seconds: a file modified in second 100 is recent at 100 and 101 but not
    // at 102. A modification time ahead of `now` gives a negative difference and so counts as
    // recent.
    return now.toSecsSinceEpoch() - entry.modified.toSecsSinceEpoch() < kWeakTagSeconds;
}

DavResource DavResource::fromEntry(const AndroidFsEntry& entry, const QString& href, const QString& etag)
{
    return DavResource{
        href, entry.name(), entry.isDirectory, entry.size, entry.modified, guessContentType(entry.name()), etag};
}

} // namespace tavelo::usb
