import QtQuick
import QtQuick.Controls
import Tavelo.Kit as Kit
import Tavelo.App

// A location in monospace, one line; a missing one carries the amber warning glyph with its tooltip.
Row {
    id: root

    property string glyph: "folder"
    property string path
    property bool missing: false

    spacing: 4

    GlyphImage {
        anchors.verticalCenter: parent.verticalCenter
        name: root.glyph
        size: 12
        color: Kit.Theme.textSecondary
    }
    Text {
        objectName: "pathLine"
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, Math.max(0, root.width - 16 - (root.missing ? 18 : 0)))
        text: Kit.ShownText.of(root.path)
        textFormat: Text.PlainText
        elide: Text.ElideMiddle
        maximumLineCount: 1
        font.family: "monospace"
        font.pixelSize: Kit.Theme.fontCaption
        color: Kit.Theme.textSecondary
    }
    Item {
        objectName: "missingMark"
        visible: root.missing
        anchors.verticalCenter: parent.verticalCenter
        width: 14
        height: 14

        GlyphImage {
            anchors.fill: parent
            name: "warning"
            size: 14
            color: Kit.Theme.warningColor
        }
        HoverHandler { id: warnHover }
        ToolTip.visible: warnHover.hovered
        ToolTip.text: "File no longer at this location"
    }
}
