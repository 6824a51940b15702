import QtQuick
import QtQuick.Controls
import Tavelo.Kit as Kit
import Tavelo.App

// One active transfer (a row of TransferDashboardModel.activeRows): icon, name and state, the peer, the download
// folder of a receive, and while pending or in progress the progress block and the cancel button.
Item {
    id: root

    property var row: ({})
    signal cancelRequested()

    implicitHeight: content.implicitHeight + 20

    TransferIcon {
        id: icon
        x: 0
        y: 10
        size: 28
        extension: root.row.iconExtension || ""
        several: !!root.row.several
    }

    Column {
        id: content
        x: icon.width + 12
        y: 10
        width: root.width - x - (cancelButton.visible ? cancelButton.width + 8 : 0)
        spacing: 4

        Row {
            width: parent.width
            spacing: 8

            Text {
                objectName: "activeName"
                width: parent.width - status.implicitWidth - 8
                text: Kit.ShownText.of(root.row.displayName || "")
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: Kit.Theme.fontBodyLarge
                font.weight: Font.DemiBold
                color: Kit.Theme.textPrimary
            }
            TransferStateStatus {
                id: status
                state: root.row.state || "pending"
                preparing: !!root.row.preparing
            }
        }
        TransferPeerLine {
            width: parent.width
            direction: root.row.direction || "send"
            text: Kit.ShownText.of(root.row.peerName || "")
        }
        TransferPathLine {
            visible: (root.row.downloadDir || "") !== ""
            width: parent.width
            glyph: "folder"
            path: root.row.downloadDir || ""
        }
        Column {
            id: progressBlock
            objectName: "progressBlock"
            width: parent.width
            spacing: 2
            visible: opacity > 0
            opacity: root.row.running ? 1 : 0
            height: root.row.running ? implicitHeight : 0
            Behavior on opacity { NumberAnimation { duration: 300 } }

            ProgressBar {
                objectName: "progressBar"
                width: parent.width
                height: 4
                indeterminate: !!root.row.waiting
                value: root.row.fraction || 0
            }
            Item {
                width: parent.width
                height: 16

                Text {
                    objectName: "percentText"
                    visible: !root.row.waiting
                    text: (root.row.percent || 0) + "%"
                    font.pixelSize: Kit.Theme.fontCaption
                    color: Kit.Theme.textSecondary
                }
                Text {
                    objectName: "speedText"
                    anchors.right: parent.right
                    text: root.row.speedText || ""
                    font.pixelSize: Kit.Theme.fontCaption
                    color: Kit.Theme.textSecondary
                }
            }
        }
    }

    TransferRowAction {
        id: cancelButton
        objectName: "cancelTransfer"
        visible: !!root.row.running
        anchors.right: parent.right
        y: 10
        glyph: "close"
        tip: "Cancel transfer"
        onClicked: root.cancelRequested()
    }
}
