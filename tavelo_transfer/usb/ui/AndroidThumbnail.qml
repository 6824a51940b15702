import QtQuick
import Tavelo.Kit
import Tavelo.App
import Tavelo.Usb

// A phone file's embedded photo preview (AndroidThumbnailPicture decides and draws it), the file-type icon once read
// without one, and the dimmed `fallbackIcon` while reading or without a cache.
//
//   AndroidThumbnail { width: 96; height: 68; iconSize: 34; entry: file; cache: page.thumbnails
//                      fallbackIcon: page.iconFor(file.name) }
Item {
    id: root

    // An AndroidFsEntry.
    property var entry
    // A ThumbnailCache, or null.
    property QtObject cache: null
    // The glyph shown while reading.
    property string fallbackIcon: "file_generic"
    property color color: Theme.textSecondary
    property real iconSize: 34
    readonly property int stage: picture.stage

    implicitWidth: 96
    implicitHeight: 68

    AndroidThumbnailPicture {
        id: picture
        objectName: "thumbnailPicture"
        anchors.fill: parent
        entry: root.entry
        cache: root.cache
        radius: Theme.borderRadiusSm
        visible: stage === AndroidThumbnailPicture.Picture
    }
    GlyphImage {
        objectName: "thumbnailPlaceholder"
        anchors.centerIn: parent
        visible: picture.stage === AndroidThumbnailPicture.Placeholder
        name: root.fallbackIcon
        size: root.iconSize
        color: root.color
        opacity: 0.55
    }
    FileTypeIcon {
        objectName: "thumbnailFileIcon"
        anchors.centerIn: parent
        width: root.iconSize
        height: root.iconSize
        visible: picture.stage === AndroidThumbnailPicture.FileIcon
        extension: picture.extension
        isDirectory: false
        size: root.iconSize
        color: root.color
    }
}
