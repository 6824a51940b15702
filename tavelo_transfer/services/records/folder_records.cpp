/*
 * Converts shared folders and directory entries to JSON and back. Decoding fills a fresh object
 * field by field and throws DecodeError at the first bad value, so a caller never receives a
 * half-filled record. Times go through the local timestamp helpers in both directions.
 */
#include "folder_records.h"

#include "services/records/errors.h"
#include "services/records/json_fields.h"
#include "services/records/local_time.h"

namespace tavelo::lan {

using namespace json;

Json SharedDirectory::toJson() const
{
    return Json{{"path", path.toStdString()}, {"alias", alias.toStdString()}, {"readOnly", readOnly}};
}

SharedDirectory SharedDirectory::fromJson(const Json& j)
{
    if (!j.is_object())
        throw DecodeError("shared folder is not an object");
    SharedDirectory d;
    d.path = requireText(j, "path");
    d.alias = requireText(j, "alias");
    const Json* readOnly = field(j, "readOnly");
    if (readOnly && !readOnly->is_null() && !readOnly->is_boolean())
        throw DecodeError("\"readOnly\" is not a boolean");
    // The null tests must precede get<bool>(), which throws on a JSON null. The fallback is true
    // although the struct's own default is false.
    d.readOnly = !readOnly || readOnly->is_null() || readOnly->get<bool>();
    return d;
}

Json RemoteDirEntry::toJson() const
{
    return Json{{"name", name.toStdString()}, {"isDir", isDir}, {"size", std::int64_t(size)},
        {"modified", formatLocalTimestamp(modified).toStdString()}};
}

RemoteDirEntry RemoteDirEntry::fromJson(const Json& j)
{
    if (!j.is_object())
        throw DecodeError("directory entry is not an object");
    RemoteDirEntry e;
    e.name = requireText(j, "name");
    const Json* isDir = field(j, "isDir");
    if (!isDir || !isDir->is_boolean())
        throw DecodeError("\"isDir\" is not a boolean");
    e.isDir = isDir->get<bool>();
    e.size = requireInt(j, "size");
    // Bad text yields nothing rather than an invalid QDateTime, and the throw below keeps such an
    // entry from being returned.
    const std::optional<QDateTime> modified = parseTimestamp(requireText(j, "modified"));
    if (!modified)
        throw DecodeError("\"modified\" is not a date");
    e.modified = *modified;
    return e;
}

} // namespace tavelo::lan
