/*
 * Works out and checks the paths that transfers read from and write to. safeSegments() is the one
 * splitter behind both the cleaning of relative paths and the test for reserved names, so the two
 * agree on what a segment is. existingFolderOf() gives the length and space checks a real folder
 * to ask while the wanted one is still missing. Nothing is kept between calls: an answer holds for
 * the file system as it was at that moment, and a later change can make it outdated.
 */
#include "transfer_paths.h"

#include "platform/partial_file.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <climits>

#include <sys/statvfs.h>
#include <unistd.h>

namespace tavelo::lan {

namespace {

namespace fs = std::filesystem;

fs::path toFs(const QString& path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

QString fromFs(const fs::path& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

// The path's segments between slashes or backslashes, without empty ones, "." and "..". Runs several times for
// every file of an offer, so it splits by hand.
QStringList safeSegments(const QString& path)
{
    QStringList kept;
    qsizetype start = 0;
    // Runs one step past the end, so the last segment is closed like the others: "a//../b" gives
    // "a" and "b". ".." is dropped, not applied, so "a" stays.
    for (qsizetype i = 0; i <= path.size(); ++i) {
        if (i < path.size() && path.at(i) != u'/' && path.at(i) != u'\\')
            continue;
        const QStringView segment = QStringView(path).mid(start, i - start);
        if (!segment.isEmpty() && segment != u"." && segment != u"..")
            kept.append(segment.toString());
        start = i + 1;
    }
    return kept;
}

} // namespace

QString sanitizeRelativePath(const QString& path)
{
    // Leading separators vanish with the empty segments they leave.
    const QStringList segments = safeSegments(path);
    return segments.isEmpty() ? QStringLiteral("unnamed_file") : segments.join(u'/');
}

bool isReservedRelativePath(const QString& path)
{
    // Looks at the segments sanitizeRelativePath() would keep, so a reserved name is found at any
    // depth and behind either separator.
    for (const QString& segment : safeSegments(path))
        if (segment == kResumeFolderName || segment.endsWith(kPartialSuffix))
            return true;
    return false;
}

bool hasControlCharacters(const QString& name)
{
    return std::any_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

QList<SendPath> expandSendPaths(const QStringList& paths)
{
    QList<SendPath> expanded;
    for (const QString& path : paths) {
        const fs::path fsPath = toFs(path);
        std::error_code error;
        // Does not follow links, so a picked link is neither a regular file nor a directory and
        // falls through both branches.
        const fs::file_status status = fs::symlink_status(fsPath, error);
        if (error)
            continue;
        if (fs::is_regular_file(status)) {
            expanded.append({path, QFileInfo(path).fileName()});
        } else if (fs::is_directory(status)) {
            const QString folderName = QFileInfo(canonicalPath(path)).fileName();
            QList<SendPath> files;
            for (const fs::directory_entry& entry : fs::recursive_directory_iterator(fsPath)) {
                // is_regular_file() follows links, so links have to be ruled out first. The
                // iterator itself does not descend into linked folders by default.
                if (!entry.is_symlink() && entry.is_regular_file()) {
                    const QString below = QFile::decodeName(
                        QByteArray::fromStdString(entry.path().lexically_relative(fsPath).generic_string()));
                    // For a picked folder "photos", the file "2024/a.jpg" below it becomes
                    // "photos/2024/a.jpg".
                    files.append({fromFs(entry.path()), folderName + u'/' + below});
                }
            }
            // Directory iteration has no fixed order. Sorting each folder's own list makes the
            // result repeatable and keeps the order in which the paths were picked.
            std::sort(files.begin(), files.end(),
                [](const SendPath& a, const SendPath& b) { return a.relativeName < b.relativeName; });
            expanded.append(files);
        }
    }
    return expanded;
}

bool isPathWithin(const QString& root, const QString& target)
{
    const QString r = canonicalPath(root);
    const QString t = canonicalPath(target);
    // A root of "/" already ends in a slash; adding another would give "//", which no target
    // starts with.
    return t == r || t.startsWith(r.endsWith(u'/') ? r : r + u'/');
}

std::optional<QString> resolveWithin(const QString& root, const QString& target, bool mustExist)
{
    if (hasControlCharacters(target) || !isPathWithin(root, target))
        return std::nullopt;
    std::error_code error;
    const fs::path realRoot = fs::canonical(toFs(root), error);
    if (error)
        return std::nullopt;
    const fs::path wanted = toFs(canonicalPath(target));
    fs::path candidate = wanted;
    // Climbs from the wanted path to the nearest thing that exists. The type is tested before
    // `error`, because a missing path may set both and must lead on to its parent, while other
    // errors end the search.
    for (;;) {
        const fs::file_status status = fs::symlink_status(candidate, error);
        if (status.type() != fs::file_type::not_found) {
            if (error)
                return std::nullopt; // unreadable, or a name too long for the file system
            break;
        }
        const fs::path parent = candidate.parent_path();
        // The root is its own parent, which ends the climb.
        if (parent == candidate)
            return std::nullopt;
        candidate = parent;
    }
    if (mustExist && candidate != wanted)
        return std::nullopt;
    // Resolves every link on the way. A dangling link stopped the climb above and fails here, so
    // the target is refused.
    const fs::path real = fs::canonical(candidate, error);
    if (error)
        return std::nullopt;
    // Compares whole path components; the root must be used up entirely. With root /data/in,
    // /data/in/x passes and /data/inbox does not.
    if (std::mismatch(realRoot.begin(), realRoot.end(), real.begin(), real.end()).first != realRoot.end())
        return std::nullopt;
    if (candidate == wanted)
        return fromFs(real);
    // If /d/in links to /d/real and /d/in/new/a.txt is wanted but "new" is missing, the climb
    // stops at /d/in and the result is /d/real/new/a.txt.
    return fromFs(real / wanted.lexically_relative(candidate));
}

std::optional<QString> downloadFolderProblem(const QString& folder)
{
    if (folder.isEmpty())
        return QStringLiteral("no download folder is set");
    const auto writable = [](const QString& path) -> std::optional<QString> {
        // Making a file in a folder needs both write and search permission on it.
        if (::access(QFile::encodeName(path).constData(), W_OK | X_OK) == 0)
            return std::nullopt;
        return QString::fromLocal8Bit(std::strerror(errno));
    };
    const QFileInfo info(folder);
    if (info.exists()) {
        if (!info.isDir())
            return QStringLiteral("%1 is not a folder").arg(folder);
        if (const auto error = writable(folder))
            return QStringLiteral("%1 is not writable: %2").arg(folder, *error);
        return std::nullopt;
    }
    QString parent = QDir::cleanPath(QDir(folder).absolutePath());
    while (!QFileInfo::exists(parent) && parent != QDir::rootPath())
        parent = QFileInfo(parent).path();
    if (!QFileInfo(parent).isDir())
        return QStringLiteral("%1 cannot be made: %2 is not a folder").arg(folder, parent);
    if (const auto error = writable(parent))
        return QStringLiteral("%1 cannot be made in %2: %3").arg(folder, parent, *error);
    return std::nullopt;
}

namespace {

// The folder itself, or its nearest existing parent.
QString existingFolderOf(const QString& folder)
{
    QString at = QDir::cleanPath(QDir(folder).absolutePath());
    // Goes up one name at a time and stops at the root at the latest.
    while (!QFileInfo::exists(at) && at != QDir::rootPath())
        at = QFileInfo(at).path();
    return at;
}

} // namespace

QString partialFileOf(const QString& target)
{
    const qsizetype slash = target.lastIndexOf(u'/');
    const QString name = target.mid(slash + 1);
    const QByteArray encoded = QFile::encodeName(name);
    // Counts encoded bytes, not characters. The suffix takes 11, so a name of 244 bytes still fits
    // in 255 and one of 245 gets the short form.
    if (encoded.size() + QFile::encodeName(kPartialSuffix).size() <= kMaxFileNameBytes)
        return target + kPartialSuffix;
    // The hash covers the whole name, so long names that share their start still get different
    // partial files. The tag takes 1 + 16 + 11 = 28 bytes, leaving 227 for the start of the name.
    const QString tag = u'~'
        + QString::fromLatin1(QCryptographicHash::hash(encoded, QCryptographicHash::Sha256).toHex().left(16))
        + kPartialSuffix;
    // Without a slash, `slash` is -1 and left(0) is empty, so a bare name works too.
    return target.left(slash + 1) + startWithinBytes(name, kMaxFileNameBytes - QFile::encodeName(tag).size()) + tag;
}

std::optional<QString> nameLengthProblem(const QString& folder, const QStringList& relativePaths)
{
    const QString existing = existingFolderOf(folder);
    const qsizetype nameLimit = std::min<qsizetype>(fileNameLimitOf(existing), kMaxFileNameBytes);
    const qsizetype folderBytes = QFile::encodeName(QDir::cleanPath(QDir(folder).absolutePath())).size();
    const qsizetype suffixBytes = QFile::encodeName(kPartialSuffix).size();
    for (const QString& relative : relativePaths) {
        const QString clean = sanitizeRelativePath(relative);
        for (const QString& segment : clean.split(u'/')) {
            // The suffix is not counted for a single name, as partialFileOf() shortens long ones;
            // the path check below does count it.
            const qsizetype bytes = QFile::encodeName(segment).size();
            if (bytes > nameLimit)
                return QStringLiteral("a name of %1 bytes is longer than the %2 bytes the file system takes")
                    .arg(bytes)
                    .arg(nameLimit);
        }
        const qsizetype pathBytes = folderBytes + 1 + QFile::encodeName(clean).size() + suffixBytes;
        // PATH_MAX includes the closing NUL, so the longest usable path has PATH_MAX - 1 bytes.
        if (pathBytes >= PATH_MAX)
            return QStringLiteral("a path of %1 bytes is longer than the %2 bytes the system takes")
                .arg(pathBytes)
                .arg(PATH_MAX - 1);
    }
    return std::nullopt;
}

std::optional<qint64> freeBytesAt(const QString& folder)
{
    struct statvfs facts { };
    if (::statvfs(QFile::encodeName(existingFolderOf(folder)).constData(), &facts) != 0)
        return std::nullopt;
    // f_bavail counts blocks of f_frsize bytes: 1000 blocks of 4096 are 4096000 bytes. Both are
    // widened first, so the product is formed in 64 bits.
    return qint64(facts.f_bavail) * qint64(facts.f_frsize);
}

} // namespace tavelo::lan
