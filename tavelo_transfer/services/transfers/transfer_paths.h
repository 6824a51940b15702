#pragma once

#include "services/connections/staged_file.h" // kPartialSuffix, canonicalPath

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavelo::lan {

// Folder of the download folder that holds resume sidecars.
inline const QString kResumeFolderName = QStringLiteral(".tavelo-resume");

// A peer-supplied relative path made safe to join under the download folder: leading "/" and "\" removed,
// split at both separators, empty, "." and ".." segments dropped, joined with "/"; "unnamed_file" when
// nothing remains.
QString sanitizeRelativePath(const QString& path);

// Whether a peer-supplied relative path names something the receiver keeps for itself: the resume sidecar
// folder, or a file or folder with the partial-file suffix. Offers that carry such a path are refused, so
// that a peer can neither plant resume state nor overwrite a partial file of another receive.
bool isReservedRelativePath(const QString& path);

// Whether a peer-supplied name holds a C0 control character or DEL (a NUL would cut the path at the system call,
// a newline forges listing lines). Such names are refused.
bool hasControlCharacters(const QString& name);

// A file to send and the name the peer sees for it ("/"-separated).
struct SendPath {
    QString path;
    QString relativeName;
    friend bool operator==(const SendPath&, const SendPath&) = default;
};

// The files behind paths a user picked, in the given order: a regular file as (path, base name); a folder as
// every regular file below it, found without following links, named "<folder name>/<path below it>" and sorted
// by that name; anything else (missing, a link, a socket) left out. A folder that cannot be listed throws
// std::filesystem::filesystem_error.
QList<SendPath> expandSendPaths(const QStringList& paths);

// Whether target is root or lies below it, both in canonical form (/a/bc is not within /a/b).
bool isPathWithin(const QString& root, const QString& target);

// The real path of target when it stays inside root once every link is resolved; nothing otherwise. With
// mustExist false the target may be missing: its nearest existing ancestor decides, and the missing tail is
// joined to that ancestor's real path. A link counts as existing, so a dangling link is never walked past.
std::optional<QString> resolveWithin(const QString& root, const QString& target, bool mustExist = true);

// Why received files cannot be written into the download folder `folder`, naming it ("<folder> is not a folder",
// "<folder> is not writable: <system error>"); nothing when a look without writing finds no fault. A missing folder
// is judged by its nearest existing parent, in which it would be made.
std::optional<QString> downloadFolderProblem(const QString& folder);

// The longest file name, in bytes, that received files and their partial files are given.
inline constexpr int kMaxFileNameBytes = 255;

// The partial file of the received file `target`: "<target>.tavelopart" while that name fits kMaxFileNameBytes,
// otherwise a shorter name of ours beside it, "<start of the name>~<16 hex of the name's SHA-256>.tavelopart", so that
// any name the final file can have has a partial file. The same target always gives the same partial file.
QString partialFileOf(const QString& target);

// Why files under these peer-supplied relative paths cannot be kept in `folder`: a name (between slashes, once
// sanitised) longer than the file system takes, or a path (with its partial file's suffix) longer than the system
// takes. Nothing when every one fits.
std::optional<QString> nameLengthProblem(const QString& folder, const QStringList& relativePaths);

// The bytes an unprivileged user may still write in `folder`, or in its nearest existing parent when it is missing;
// nothing when the system cannot tell.
std::optional<qint64> freeBytesAt(const QString& folder);

} // namespace tavelo::lan
