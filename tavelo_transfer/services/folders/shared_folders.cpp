/*
 * Splits requested remote paths into an alias and an inner path, and keeps the table of shared
 * folders in memory with a JSON copy in the preferences. Entries enter the table through _put,
 * which holds each alias to one entry, and every sharing, updating or unsharing that goes through
 * rewrites the whole stored list. Loading therefore belongs before the first change, because a
 * save writes only what the table holds at that moment.
 */
#include "shared_folders.h"

#include "services/records/errors.h"
#include "services/transfers/transfer_paths.h"
#include "tavelo_lan_folders_log.h"

#include <QDir>
#include <QFileInfo>

namespace tavelo::lan {

namespace {

QStringList withoutLeadingSlashes(const QString& path, Qt::SplitBehavior behavior)
{
    qsizetype start = 0;
    while (start < path.size() && path.at(start) == u'/')
        ++start;
    return path.mid(start).split(u'/', behavior);
}

RemotePath fromSegments(const QStringList& segments)
{
    // value(0) yields an empty string for an empty list, so "/" split without empty parts gives an
    // empty alias and path instead of an out-of-range access.
    RemotePath p;
    p.alias = segments.value(0);
    if (segments.size() >= 2)
        p.path = segments.mid(1).join(u'/');
    return p;
}

} // namespace

RemotePath splitRemotePath(const QString& remotePath)
{
    return fromSegments(withoutLeadingSlashes(remotePath, Qt::SkipEmptyParts));
}

RemotePath splitCombinedRequestPath(const QString& path)
{
    // Kept empty segments can make the inner path absolute: "/Photos//a" splits into "Photos", ""
    // and "a", giving the path "/a", which joinShared returns without the folder in front.
    return fromSegments(withoutLeadingSlashes(path, Qt::KeepEmptyParts));
}

QString joinShared(const QString& folderPath, const QString& inside)
{
    if (inside.isEmpty())
        return folderPath;
    if (inside.startsWith(u'/'))
        return inside;
    // A folder path that already ends in "/", such as the root, must not gain a second one.
    return folderPath.endsWith(u'/') ? folderPath + inside : folderPath + u'/' + inside;
}

QString lastPathComponent(const QString& path)
{
    return path.section(u'/', -1, -1, QString::SectionSkipEmpty);
}

FinishedTransfer exchangeRecord(const QString& deviceId, const QString& deviceName, TransferDirection direction,
    const QString& fileName, qint64 size, const QDateTime& startedAt, const QString& savedPath)
{
    FileEntry file;
    file.relativePath = fileName;
    file.size = size;
    file.mimeType = QStringLiteral("application/octet-stream");
    FinishedTransfer record;
    record.deviceId = deviceId;
    record.deviceName = deviceName;
    record.direction = direction;
    record.files = {file};
    record.startedAt = startedAt;
    record.state = TransferState::completed;
    record.totalBytes = size;
    record.savedPath = savedPath;
    return record;
}

SharedFolders::SharedFolders(std::shared_ptr<PreferenceStore> prefs)
    : _prefs(std::move(prefs))
{
}

std::optional<SharedDirectory> SharedFolders::find(const QString& alias) const
{
    for (const SharedDirectory& d : _table)
        if (d.alias == alias)
            return d;
    return std::nullopt;
}

// Changes memory only, so callers that want the change stored must save afterwards.
void SharedFolders::_put(const SharedDirectory& directory)
{
    for (SharedDirectory& d : _table) {
        if (d.alias == directory.alias) {
            d = directory;
            return;
        }
    }
    _table.append(directory);
}

void SharedFolders::shareDirectory(const QString& path, const QString& alias, bool readOnly)
{
    if (alias.isEmpty() || alias.contains(u'/') || alias.contains(u'\\'))
        throw ArgumentError(QStringLiteral("Alias must not be empty and must not contain \"/\" or \"\\\""));
    if (path.isEmpty() || !QFileInfo(path).isDir())
        throw ArgumentError(QStringLiteral("Directory does not exist: ") + path);
    _put(SharedDirectory{canonicalPath(path), alias, readOnly});
    _saveSharedDirectories();
}

void SharedFolders::updateSharedDirectory(const QString& alias, const QString& newAlias, bool readOnly)
{
    // find returns a copy, so the path is still available after the entry is removed below.
    const std::optional<SharedDirectory> old = find(alias);
    if (!old)
        return;
    // Removing first means that even an unchanged alias loses its place: with A, B, updating A's
    // flag leaves B, A.
    _table.removeIf([&alias](const SharedDirectory& d) { return d.alias == alias; });
    _put(SharedDirectory{old->path, newAlias, readOnly});
    _saveSharedDirectories();
}

void SharedFolders::unshareDirectory(const QString& alias)
{
    _table.removeIf([&alias](const SharedDirectory& d) { return d.alias == alias; });
    _saveSharedDirectories();
}

void SharedFolders::loadSharedDirectories()
{
    const std::optional<QString> stored = _prefs->getString(kPreferenceKey);
    if (!stored)
        return;
    // With exceptions turned off, unparsable text becomes a discarded value, which fails the array
    // test and leaves the table as it was.
    const Json list = Json::parse(stored->toStdString(), nullptr, false);
    if (!list.is_array())
        return;
    for (const Json& element : list) {
        try {
            // For a repeated alias the later element wins, in the earlier one's place.
            _put(SharedDirectory::fromJson(element));
        } catch (const DecodeError&) {
            return;
        }
    }
}

void SharedFolders::_saveSharedDirectories() const
{
    // Building the text can throw as well as storing it, so both are inside the try; after a
    // failure the change still holds in memory.
    try {
        Json list = Json::array();
        for (const SharedDirectory& d : _table)
            list.push_back(d.toJson());
        _prefs->setString(kPreferenceKey, QString::fromStdString(list.dump()));
        _prefs->sync();
    } catch (const std::exception& e) {
        qCWarning(lcTaveloLanFolders).noquote() << "[Share] shared folders not saved:" << e.what();
    }
}

} // namespace tavelo::lan
