import QtQuick
import Tavelo.Kit as Kit
import Tavelo.App

// One history record (a row of TransferDashboardModel.records). The whole row opens the details; its actions,
// in order: Send again, Open file, Show in file manager, View details, Delete.
Item {
    id: root

    property var record: ({})
    signal detailsRequested()
    signal deleteRequested()
    signal sendAgainRequested()
    signal openRequested()
    signal revealRequested()

    implicitHeight: Math.max(content.implicitHeight, side.implicitHeight) + 20

    Rectangle {
        anchors.fill: parent
        radius: Kit.Theme.borderRadiusSm
        color: hover.hovered ? Kit.Theme.hoverOverlay : "transparent"
    }
    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        onTapped: root.detailsRequested()
    }

    TransferIcon {
        id: icon
        x: 8
        y: 10
        size: 28
        extension: root.record.iconExtension || ""
        several: !!root.record.several
    }

    Column {
        id: content
        x: icon.x + icon.width + 12
        y: 10
        width: side.x - x - 12
        spacing: 4

        Text {
            objectName: "recordTitle"
            width: parent.width
            text: Kit.ShownText.of(root.record.title || "")
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: Kit.Theme.fontBodyLarge
            font.weight: Font.DemiBold
            color: Kit.Theme.textPrimary
        }
        TransferPeerLine {
            width: parent.width
            direction: root.record.direction || "send"
            text: Kit.ShownText.of(root.record.deviceName || "") + " · " + (root.record.sizeText || "")
        }
        TransferPathLine {
            objectName: "recordPath"
            visible: !!root.record.hasLocation
            width: parent.width
            glyph: root.record.direction === "receive" ? "folder" : "arrow_up"
            path: root.record.path || ""
            missing: !root.record.exists
        }
    }

    Column {
        id: side
        anchors.right: parent.right
        anchors.rightMargin: 8
        y: 10
        spacing: 4

        Column {
            anchors.right: parent.right
            spacing: 2

            TransferStateStatus {
                anchors.right: parent.right
                state: root.record.state || "completed"
            }
            Text {
                anchors.right: parent.right
                text: root.record.timeAgo || ""
                font.pixelSize: Kit.Theme.fontCaption
                color: Kit.Theme.textHint
            }
        }
        Row {
            anchors.right: parent.right
            spacing: 2

            TransferRowAction {
                objectName: "sendAgainAction"
                visible: !!root.record.canSendAgain
                glyph: "send_again"
                tip: (Providers.texts.language, Providers.texts.sendAgain)
                onClicked: root.sendAgainRequested()
            }
            TransferRowAction {
                objectName: "openAction"
                visible: !!root.record.canOpen
                glyph: "open_external"
                tip: "Open file"
                onClicked: root.openRequested()
            }
            TransferRowAction {
                objectName: "revealAction"
                visible: !!root.record.canReveal
                glyph: "folder_reveal"
                tip: "Show in file manager"
                onClicked: root.revealRequested()
            }
            TransferRowAction {
                objectName: "detailsAction"
                glyph: "info"
                tip: "View details"
                onClicked: root.detailsRequested()
            }
            TransferRowAction {
                objectName: "deleteAction"
                glyph: "trash"
                tip: "Delete"
                destructive: true
                onClicked: root.deleteRequested()
            }
        }
    }
}
