#pragma once

// The glyph of a file's type, from its extension, as the name of one of the App's glyphs (assets/icons/).
//
//   getFileIcon("JPG")  -> "file_image"
//   getFileIcon("tif")  -> "file_generic"   (only the listed extensions match, whole and in any case)
//   kFolderGlyph        -> "folder"

#include <QString>

namespace tavelo::shared {

inline const QString kFolderGlyph = QStringLiteral("folder");
inline const QString kGenericFileGlyph = QStringLiteral("file_generic");

QString getFileIcon(const QString& extension);

} // namespace tavelo::shared
