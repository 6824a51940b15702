import QtQuick
import Tavelo.Kit as Kit
import Tavelo.App

// A transfer's icon: the file-type icon of its one file, else the several-files glyph.
Item {
    id: root

    property string extension
    property bool several: false
    property real size: 28

    implicitWidth: size
    implicitHeight: size

    FileTypeIcon {
        visible: !root.several
        anchors.centerIn: parent
        width: root.size
        height: root.size
        size: root.size
        extension: root.extension
        color: Kit.Theme.textSecondary
    }
    GlyphImage {
        visible: root.several
        anchors.centerIn: parent
        name: "file_generic"
        size: root.size
        color: Kit.Theme.textSecondary

        GlyphImage {
            x: -4
            y: -3
            z: -1
            name: "file_generic"
            size: root.size
            color: Kit.Theme.textHint
        }
    }
}
