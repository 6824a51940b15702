import QtQuick
import QtQuick.Controls
import Tavelo.Kit as Kit
import Tavelo.App

// The details of one history record (a map of TransferDashboardModel.records), 440 pixels wide; a click outside
// closes it. Open and Show in file manager are offered whatever the record's state.
Dialog {
    id: root

    property var record: ({})
    signal openRequested(string path)
    signal revealRequested(string path)

    objectName: "transferDetailsDialog"
    modal: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: parent
    title: "Transfer Details"
    contentWidth: 440

    component DetailRow: Row {
        property string label
        property string value
        default property alias extra: valueBox.data
        width: parent ? parent.width : 0
        spacing: 12
        Text {
            width: 90
            text: parent.label
            font.pixelSize: Kit.Theme.fontSmall
            color: Kit.Theme.textSecondary
        }
        Item {
            id: valueBox
            width: parent.width - 102
            implicitHeight: Math.max(valueText.implicitHeight, childrenRect.height)
            Text {
                id: valueText
                width: parent.width
                visible: text !== ""
                text: parent.parent.value
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Kit.Theme.fontSmall
                color: Kit.Theme.textPrimary
            }
        }
    }

    contentItem: Column {
        spacing: 8

        DetailRow { label: "Device"; value: Kit.ShownText.of(root.record.deviceName || "") }
        DetailRow { label: "Direction"; value: root.record.direction === "receive" ? "Received" : "Sent" }
        DetailRow {
            label: "Status"
            TransferStateStatus { state: root.record.state || "completed" }
        }
        DetailRow { label: "Size"; value: root.record.sizeText || "" }
        DetailRow { label: "Date"; value: root.record.dateText || "" }
        DetailRow {
            visible: (root.record.durationText || "") !== ""
            label: "Duration"
            value: root.record.durationText || ""
        }
        DetailRow {
            visible: (root.record.speedText || "") !== ""
            label: "Speed"
            value: root.record.speedText || ""
        }

        Column {
            objectName: "savedLocation"
            visible: !!root.record.hasLocation
            width: parent.width
            spacing: 4
            topPadding: 4

            Text {
                objectName: "locationLabel"
                text: root.record.locationLabel || ""
                textFormat: Text.PlainText
                font.pixelSize: Kit.Theme.fontSmall
                font.weight: Font.DemiBold
                color: Kit.Theme.textSecondary
            }
            TextEdit {
                width: parent.width
                readOnly: true
                selectByMouse: true
                text: Kit.ShownText.of(root.record.path || "")
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.WrapAnywhere
                font.family: "monospace"
                font.pixelSize: Kit.Theme.fontSmall
                color: Kit.Theme.textPrimary
                clip: true
                height: Math.min(implicitHeight, 3 * 16)
            }
            Kit.AppAlert {
                objectName: "missingAlert"
                visible: !root.record.exists
                width: parent.width
                tone: Kit.AppAlertTone.Warning
                message: "No longer at this location"
            }
        }

        Text {
            text: "Files (" + (root.record.files ? root.record.files.length : 0) + ")"
            font.pixelSize: Kit.Theme.fontSmall
            font.weight: Font.DemiBold
            color: Kit.Theme.textSecondary
        }
        Rectangle { width: parent.width; height: 1; color: Kit.Theme.dividerColor }
        TransferFileList {
            width: parent.width
            files: root.record.files || []
            maximumHeight: 200
        }
        Rectangle { width: parent.width; height: 1; color: Kit.Theme.dividerColor }
    }

    footer: Item {
        implicitHeight: buttons.implicitHeight + 28
        implicitWidth: buttons.implicitWidth + 32

        Row {
            id: buttons
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.top: parent.top
            anchors.topMargin: 4
            spacing: 8

            Button {
                objectName: "detailsOpen"
                visible: !!root.record.exists && !!root.record.isFile
                flat: true
                text: "Open"
                onClicked: root.openRequested(root.record.path)
            }
            Button {
                objectName: "detailsReveal"
                visible: !!root.record.exists
                flat: true
                text: "Show in file manager"
                onClicked: root.revealRequested(root.record.path)
            }
            Button {
                objectName: "detailsClose"
                highlighted: true
                text: "Close"
                onClicked: root.close()
            }
        }
    }
}
