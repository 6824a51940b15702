#pragma once

#include <QString>

namespace tavelo::lan {

// Suffix of a file that is still being received.
inline const QString kPartialSuffix = QStringLiteral(".tavelopart");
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

}  // namespace tavelo::lan
