import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Tavelo.Kit
import Tavelo.App
import Tavelo.Usb
import Tavelo.Clipboard
import Tavelo.RingPanels

// The panel of a network device: its picture, name and status, its details, the actions its own status allows and,
// when it is also on the cable, the USB section. Everything comes from a DevicePanelModel.
DevicePanelScaffold {
    id: root

    property string deviceId
    readonly property AppTexts t: Providers.texts
    readonly property alias model: panelModel
    // The width of the label column: every label this panel may show, so that the column does not move.
    readonly property int labelWidth: (t.language, RingPanelViews.labelWidthFor(
        [t.deviceDetailType, t.deviceDetailOs, t.deviceDetailIpAddress, t.deviceDetailPort,
         t.deviceDetailFingerprint, t.deviceDetailAddedByAddress], labelMetrics.font))

    signal closeRequested()
    signal pairRequested(string deviceId)

    objectName: "deviceDetailPanel"
    title: (root.t.language, root.t.deviceDetailTitle)
    onCloseClicked: {
        panelModel.close()
        root.closeRequested()
    }

    DevicePanelModel {
        id: panelModel
        deviceId: root.deviceId
    }
    Binding {
        target: panelModel.usbSection
        property: "language"
        value: root.t.language
    }
    Connections {
        target: RingPanelViews
        function onPickerUnavailable() {
            filesDialog.currentFolder = DialogFolders.startFolder("sendFiles")
            filesDialog.open()
        }
    }
    FileDialog {
        id: filesDialog
        // The panel is made before it is in the window: a dialog that looked for its window then has none to open in.
        parentWindow: root.Window.window
        title: (root.t.language, root.t.deviceDetailSendFiles)
        fileMode: FileDialog.OpenFiles
        onAccepted: {
            DialogFolders.remember("sendFiles", selectedFiles)
            RingPanelViews.sendPicked(selectedFiles.map((u) => u.toString()))
        }
    }
    Text {
        id: labelMetrics
        visible: false
        font.pixelSize: Theme.fontBody
    }


    // The header: picture, name, status line.
    Column {
        width: root.bodyWidth
        spacing: 8

        DeviceAvatar {
            objectName: "deviceAvatar"
            anchors.horizontalCenter: parent.horizontalCenter
            size: 56
            type: panelModel.deviceType
            os: panelModel.os
            status: panelModel.shownStatus
            cableAttached: panelModel.cableAttached
        }
        Text {
            objectName: "deviceName"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: ShownText.of(panelModel.name)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Theme.fontTitle
            font.weight: Font.DemiBold
            color: Theme.textPrimary
        }
        StatusDot {
            objectName: "deviceStatus"
            anchors.horizontalCenter: parent.horizontalCenter
            width: implicitWidth
            busy: panelModel.dotLook === "busy"
            color: panelModel.dotLook === "online" ? Theme.successColor : undefined
            label: (root.t.language, WidgetRules.deviceStatusLabel(panelModel.shownStatus))
        }
    }

    Item { width: 1; height: 16 }

    InfoRow {
        objectName: "rowType"
        width: root.bodyWidth
        labelWidth: root.labelWidth
        label: (root.t.language, root.t.deviceDetailType)
        value: (root.t.language, WidgetRules.deviceTypeLabel(panelModel.deviceType))
    }
    InfoRow {
        objectName: "rowOs"
        width: root.bodyWidth
        labelWidth: root.labelWidth
        label: (root.t.language, root.t.deviceDetailOs)
        value: (root.t.language, WidgetRules.deviceOsLabel(panelModel.os))
    }
    InfoRow {
        objectName: "rowAddress"
        width: root.bodyWidth
        labelWidth: root.labelWidth
        mono: true
        label: (root.t.language, root.t.deviceDetailIpAddress)
        value: panelModel.address
    }
    InfoRow {
        objectName: "rowPort"
        width: root.bodyWidth
        labelWidth: root.labelWidth
        label: (root.t.language, root.t.deviceDetailPort)
        value: panelModel.port
    }
    InfoRow {
        objectName: "rowFingerprint"
        visible: panelModel.fingerprint !== ""
        width: root.bodyWidth
        labelWidth: root.labelWidth
        mono: true
        grouped: true
        label: (root.t.language, root.t.deviceDetailFingerprint)
        value: panelModel.fingerprint
    }
    InfoRow {
        objectName: "rowManualAddress"
        visible: panelModel.manualAddress !== ""
        width: root.bodyWidth
        labelWidth: root.labelWidth
        mono: true
        label: (root.t.language, root.t.deviceDetailAddedByAddress)
        value: panelModel.manualAddress
    }
    Button {
        objectName: "forgetAddressButton"
        visible: panelModel.manualAddress !== ""
        flat: true
        text: (root.t.language, root.t.deviceDetailForgetAddress)
        onClicked: panelModel.forgetAddress()
    }

    Item { width: 1; height: 16 }

    // The actions, by the device's own status.
    Column {
        objectName: "actions"
        width: root.bodyWidth
        spacing: 8

        WideButton {
            objectName: "pairButton"
            visible: panelModel.showPair
            width: parent.width
            highlighted: true
            text: (root.t.language, root.t.deviceDetailPairDevice)
            onClicked: root.pairRequested(root.deviceId)
        }
        WideButton {
            objectName: "sendFilesButton"
            visible: panelModel.showSendFiles
            width: parent.width
            highlighted: true
            text: (root.t.language, root.t.deviceDetailSendFiles)
            onClicked: RingPanelViews.pickAndSendFiles()
        }
        OutlinedButton {
            objectName: "sendTextButton"
            visible: panelModel.showSendText
            width: parent.width
            text: (root.t.language, root.t.deviceDetailSendText)
            onClicked: ClipboardViews.showSendTextDialog(root, panelModel.device)
        }
        OutlinedButton {
            objectName: "browseButton"
            visible: panelModel.showBrowse
            width: parent.width
            text: (root.t.language, root.t.deviceDetailBrowseFiles)
            onClicked: RingPanelViews.browseDeviceFiles(root.deviceId)
        }
        Item {
            objectName: "acceptSwitchRow"
            visible: panelModel.showAcceptSwitch
            width: parent.width
            height: Math.max(switchTexts.height, acceptSwitch.height) + 8

            Column {
                id: switchTexts
                anchors.left: parent.left
                anchors.right: acceptSwitch.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    width: parent.width
                    text: (root.t.language, root.t.deviceDetailAcceptWithoutAsking)
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: Theme.fontBody
                    color: Theme.textPrimary
                }
                Text {
                    objectName: "acceptAllNote"
                    visible: panelModel.autoAcceptAll
                    width: parent.width
                    text: (root.t.language, root.t.deviceDetailAcceptAllPaired)
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: Theme.fontSmall
                    color: Theme.textSecondary
                }
            }
            Switch {
                id: acceptSwitch
                objectName: "acceptSwitch"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                checked: panelModel.autoAcceptAll || panelModel.acceptsWithoutAsking
                enabled: !panelModel.autoAcceptAll
                onToggled: {
                    const wanted = checked
                    checked = Qt.binding(() => panelModel.autoAcceptAll || panelModel.acceptsWithoutAsking)
                    panelModel.setAcceptWithoutAsking(wanted)
                }
            }
        }
        WideButton {
            objectName: "removeButton"
            visible: panelModel.showRemove
            width: parent.width
            flat: true
            textColor: Theme.dangerColor
            text: (root.t.language, root.t.deviceDetailRemoveDevice)
            onClicked: RingPanelViews.removePairedDevice(root.deviceId)
        }
    }

    Item {
        width: 1
        height: 20
        visible: panelModel.showUsb
    }
    UsbSection {
        id: usbSection
        objectName: "usbSection"
        visible: panelModel.showUsb
        width: root.bodyWidth
        model: panelModel.usbSection

        MountButton {
            width: usbSection.width
            visible: usbSection.model.showMount
            serial: usbSection.model.mountSerial
            name: usbSection.model.deviceName
            cableState: usbSection.model.cableState
            language: root.t.language
        }
    }
}
