import QtQuick
import QtQuick.Controls
import Tavelo.Kit as Kit
import Tavelo.App

// One shared folder: its glyph, the alias with the access badge, the folder's path under it, then rename, the
// read-only switch, open folder and stop sharing (in red). Aliases and paths are plain text.
Item {
    id: root

    property QtObject theme: Kit.Theme
    property string alias
    property string path
    property bool readOnly
    readonly property AppTexts t: Providers.texts

    signal renameRequested()
    signal toggleRequested()
    signal openRequested()
    signal stopRequested()

    implicitHeight: 56

    // A compact glyph button (one of the App's glyphs) with hover feedback and a tooltip.
    component RowButton: Rectangle {
        id: button
        property string glyph
        property string tip
        property color tint: Kit.Theme.iconColor
        signal clicked()
        width: 28
        height: 28
        radius: Kit.Theme.borderRadiusXs
        color: (Kit.Theme.revision, Kit.Theme.interactionOverlay(hover.hovered, tap.pressed))
        Accessible.role: Accessible.Button
        Accessible.name: tip
        GlyphImage {
            anchors.centerIn: parent
            name: button.glyph
            color: button.tint
            size: 14
        }
        HoverHandler {
            id: hover
            cursorShape: Qt.PointingHandCursor
        }
        TapHandler {
            id: tap
            onTapped: button.clicked()
        }
        ToolTip.visible: hover.hovered
        ToolTip.text: tip
        ToolTip.delay: 500
    }

    GlyphImage {
        id: glyph
        x: 20
        anchors.verticalCenter: parent.verticalCenter
        name: "folder"
        size: 16
        color: Kit.Theme.iconColor
    }
    Column {
        anchors.left: glyph.right
        anchors.leftMargin: 12
        anchors.right: buttons.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3

        Row {
            width: parent.width
            spacing: 8
            Text {
                objectName: "shareAlias"
                width: Math.min(implicitWidth, parent.width - badge.width - 8)
                anchors.verticalCenter: parent.verticalCenter
                text: root.alias
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: Kit.Theme.fontBody
                font.weight: Font.Medium
                color: Kit.Theme.textPrimary
            }
            Kit.AppBadge {
                id: badge
                objectName: "shareBadge"
                anchors.verticalCenter: parent.verticalCenter
                theme: root.theme
                label: (root.t.language, root.readOnly ? root.t.sharingReadOnly : root.t.sharingReadWrite)
            }
        }
        Text {
            objectName: "sharePath"
            width: parent.width
            text: root.path
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            maximumLineCount: 1
            font.pixelSize: Kit.Theme.fontSmall
            font.family: "monospace"
            color: Kit.Theme.textSecondary
        }
    }
    Row {
        id: buttons
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2

        RowButton {
            objectName: "renameShare"
            glyph: "edit"
            tip: (root.t.language, root.t.sharingRenameTooltip)
            onClicked: root.renameRequested()
        }
        RowButton {
            objectName: "toggleShare"
            glyph: root.readOnly ? "shield" : "upload"
            tip: (root.t.language, root.readOnly ? root.t.sharingMakeWritable : root.t.sharingMakeReadOnly)
            onClicked: root.toggleRequested()
        }
        RowButton {
            objectName: "openShare"
            glyph: "open_external"
            tip: (root.t.language, root.t.sharingOpenFolder)
            onClicked: root.openRequested()
        }
        RowButton {
            objectName: "stopShare"
            glyph: "close"
            tint: Kit.Theme.statusError
            tip: (root.t.language, root.t.sharingStopSharing)
            onClicked: root.stopRequested()
        }
    }
}
