#pragma once

#include "channels/method_codec.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace tavelo::host {

// The system's icon of a file type as PNG bytes, for "tavelo/file_icons".
class FileIcons {
public:
    static inline const QString kChannel = QStringLiteral("tavelo/file_icons");
    static constexpr int kMinEdge = 8;
    static constexpr int kMaxEdge = 512;

    // key: "folder" (exactly) for a folder, "" for generic data, else a file-name extension without its dot.
    // The icon comes from the type's MIME icon in the icon theme, drawn on a transparent square of pixels
    // clamped to 8..512. Nothing when the theme has no icon for it or the PNG cannot be made.
    static std::optional<QByteArray> png(const QString& key, qint64 pixels);

    // The handler of "tavelo/file_icons": "icon" with {"key": text, "size": integer} answers {"png": bytes}
    // or null; any other method or argument is "not implemented".
    static MethodResult handle(const MethodCall& call);

    // Searches the system's icon folders and uses the Adwaita theme when the desktop names no theme of its own
    // (a bare X session, for example).
    static void useThemeFallback();
};

} // namespace tavelo::host
