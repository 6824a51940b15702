import QtQuick
import Tavelo.App

// A section's glyph in its accent, with the transfer badge over its top right corner (not clipped).
Item {
    id: root

    property string icon
    property color color
    property int badgeCount: 0

    implicitWidth: 20
    implicitHeight: 20

    GlyphImage {
        anchors.centerIn: parent
        name: root.icon
        color: root.color
        size: 20
    }
    TransferBadge {
        objectName: "transferBadge"
        count: root.badgeCount
        x: parent.width - width / 2 - 2
        y: -height / 2 + 2
        z: 1
    }
}
