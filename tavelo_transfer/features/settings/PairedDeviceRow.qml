import QtQuick
import QtQuick.Controls
import Tavelo.Kit
import Tavelo.App
import Tavelo.Settings

// One paired device: its avatar, its name (as the peer sent it, plain text) over its system and when it was last
// seen, and a red "Remove".
Item {
    id: root

    property QtObject theme: Theme
    // A map with id, name, deviceType, os and lastSeen.
    property var device: ({})
    readonly property AppTexts texts: Providers.texts

    signal removeRequested()

    objectName: "pairedDevice-" + (device.id || "")
    implicitHeight: Math.max(avatar.height, lines.height) + 24

    DeviceAvatar {
        id: avatar
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        type: root.device.deviceType || "unknown"
        os: root.device.os || "unknown"
        status: "paired"
        size: 36
        badgeColor: Providers.tones.cardTone
    }
    Column {
        id: lines
        anchors.left: avatar.right
        anchors.leftMargin: 12
        anchors.right: removeButton.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2

        // The name keeps one line: a long one is cut, and shown whole in a tooltip.
        Text {
            id: nameText
            objectName: "deviceName"
            width: parent.width
            text: ShownText.of(root.device.name || "")
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: Theme.fontBody
            font.weight: Font.DemiBold
            color: root.theme.textPrimary

            HoverHandler { id: nameHover }
            ToolTip.visible: nameText.truncated && nameHover.hovered
            ToolTip.text: nameText.text
        }
        // The system and when it was last seen wrap onto a second line where the row is narrow (longer languages).
        Text {
            objectName: "deviceDetail"
            width: parent.width
            text: (root.texts.language, SettingsPage.osLabel(root.device.os) + " \u00B7 "
                   + root.texts.settingsLastSeen(FormatUtils.formatTimeAgo(root.device.lastSeen)))
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Theme.fontSmall
            color: root.theme.textSecondary
        }
    }
    Button {
        id: removeButton
        objectName: "removeDevice"
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        flat: true
        text: root.texts.settingsRemoveButton
        icon.color: SettingsPage.dangerColor
        ToolTip.visible: hovered
        ToolTip.text: root.texts.settingsRemovePairedDevice
        onClicked: root.removeRequested()
    }
}
