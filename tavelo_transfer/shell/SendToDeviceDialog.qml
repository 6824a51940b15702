import QtQuick
import QtQuick.Controls
import Tavelo.Kit
import Tavelo.App

// Where files opened with the application go: "Send 2 items to…" and one row per paired device on the network
// (paired or sharing, in the ring's order, following the ring while open), or the hint that none is there. A tap on
// a row answers that device's id; Cancel, Escape or a click outside answer nothing. `finished` comes once per
// opening, with the id or undefined. Device names are plain text.
Dialog {
    id: root

    property int count: 0
    property bool _answered: false
    readonly property AppTexts t: Providers.texts

    signal finished(var deviceId)

    function answer(deviceId) {
        if (_answered)
            return
        _answered = true
        finished(deviceId)
        close()
    }

    objectName: "sendToDeviceDialog"
    modal: true
    focus: true
    dim: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: parent
    width: Math.min(420, parent ? parent.width - 48 : 420)
    padding: 20
    title: (t.language, t.openFilesTitle(root.count))

    onAboutToShow: _answered = false
    onClosed: answer(undefined)

    SendToDeviceModel {
        id: devicesModel
        ring: Providers.ring
    }

    background: Rectangle {
        color: Theme.surfaceColor
        border.color: Theme.borderColor
        radius: Theme.borderRadiusLg
    }
    header: Text {
        objectName: "sendToDeviceTitle"
        text: root.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        padding: 20
        bottomPadding: 0
        font.pixelSize: Theme.fontSubtitle
        font.weight: Font.DemiBold
        color: Theme.textPrimary
    }
    contentItem: Column {
        spacing: 4

        Text {
            objectName: "sendToDeviceNone"
            visible: devicesModel.devices.count === 0
            width: parent.width
            text: (root.t.language, root.t.openFilesNoDevice)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Theme.fontBody
            lineHeight: 1.3
            color: Theme.textSecondary
        }
        Repeater {
            model: devicesModel.devices
            delegate: Rectangle {
                id: row
                required property var model
                required property int index
                objectName: "sendToDevice_" + index
                width: parent ? parent.width : 0
                height: 52
                radius: Theme.borderRadiusSm
                color: tap.containsMouse ? Theme.hoverOverlay : "transparent"

                DeviceAvatar {
                    id: avatar
                    anchors.left: parent.left
                    anchors.leftMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    size: 36
                    type: row.model.deviceType
                    os: row.model.os
                    status: row.model.status
                    badgeColor: Theme.surfaceColor
                }
                Text {
                    anchors.left: avatar.right
                    anchors.leftMargin: 12
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: ShownText.of(row.model.name)
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: Theme.fontBodyLarge
                    color: Theme.textPrimary
                }
                MouseArea {
                    id: tap
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.answer(row.model.id)
                }
            }
        }
    }
    footer: Item {
        implicitHeight: 56
        Button {
            objectName: "sendToDeviceCancel"
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            text: (root.t.language, root.t.commonCancel)
            flat: true
            onClicked: root.answer(undefined)
        }
    }
}
