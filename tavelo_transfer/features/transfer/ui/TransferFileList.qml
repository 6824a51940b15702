import QtQuick
import QtQuick.Controls
import Tavelo.Kit as Kit
import Tavelo.App

// The files of an offer, one row each (file-type icon, name, size), separated by 1 px dividers. The list is as
// high as its rows up to `maximumHeight`, and scrolls beyond it. `files` holds maps with fileName and size (see
// offerToVariant). Names come from the peer and are shown as plain text.
ListView {
    id: root

    property var files: []
    property real maximumHeight: 240
    readonly property int rowHeight: 32

    objectName: "transferFileList"
    implicitHeight: Math.min(contentHeight, maximumHeight)
    height: implicitHeight
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    interactive: contentHeight > height
    model: files

    ScrollBar.vertical: ScrollBar {
        policy: root.contentHeight > root.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
    }

    delegate: Item {
        id: row

        required property var modelData
        required property int index

        objectName: "transferFileRow"
        width: ListView.view.width
        height: root.rowHeight + (index > 0 ? 1 : 0)

        Rectangle {
            visible: row.index > 0
            width: parent.width
            height: 1
            color: Kit.Theme.dividerColor
        }
        Item {
            y: row.index > 0 ? 1 : 0
            width: parent.width
            height: root.rowHeight

            FileTypeIcon {
                id: icon
                anchors.verticalCenter: parent.verticalCenter
                x: 4
                size: 18
                width: 18
                height: 18
                extension: FilePaths.extensionOf(row.modelData.fileName)
                color: Kit.Theme.iconColor
            }
            Text {
                objectName: "transferFileName"
                anchors.verticalCenter: parent.verticalCenter
                anchors.left: icon.right
                anchors.leftMargin: 10
                anchors.right: sizeText.left
                anchors.rightMargin: 12
                text: Kit.ShownText.of(row.modelData.fileName)
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: Kit.Theme.fontBody
                color: Kit.Theme.textPrimary
            }
            Text {
                id: sizeText
                anchors.verticalCenter: parent.verticalCenter
                anchors.right: parent.right
                anchors.rightMargin: 12
                text: FormatUtils.formatFileSize(row.modelData.size)
                textFormat: Text.PlainText
                font.pixelSize: Kit.Theme.fontSmall
                color: Kit.Theme.textSecondary
            }
        }
    }
}
