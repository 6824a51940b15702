import QtQuick
import QtQuick.Controls
import Tavelo.Kit
import Tavelo.App
import Tavelo.Settings

// Paired Devices: the devices this computer is paired with, each removable after a confirmation. The list is
// fetched again each time the section is shown and whenever the service publishes its device list meanwhile, so a
// device paired while the page is open appears.
SectionBody {
    id: root

    readonly property AppTexts texts: Providers.texts
    readonly property QtObject paired: Providers.pairedDevices
    // True once a fetch has ended: a later fetch keeps showing what is there until it ends.
    property bool settled: false
    readonly property bool loading: !settled
    readonly property bool failed: settled && paired.error !== ""
    readonly property RowListModel devices: paired.devices
    // The confirmation of the last removal asked for.
    property QtObject confirmDialog: null

    function remove(device) {
        confirmDialog = Dialogs.showConfirmDialog(root, root.texts.settingsRemoveDevice,
                                  root.texts.settingsRemoveDeviceConfirm(device.name),
                                  root.texts.settingsRemoveButton, (confirmed) => {
            if (confirmed)
                SettingsPage.removePairedDevice(device.id)
        })
    }

    objectName: "devicesSection"

    Component.onCompleted: {
        settled = !paired.loading
        paired.invalidate()
    }
    Connections {
        target: root.paired
        function onChanged() {
            if (!root.paired.loading)
                root.settled = true
        }
    }
    Connections {
        target: Providers.service
        function onDiscoveredDevicesChanged() { root.paired.invalidate() }
    }

    Item {
        width: parent.width
        height: 80
        visible: root.loading

        BusyIndicator {
            objectName: "devicesLoading"
            anchors.centerIn: parent
            width: 28
            height: 28
            running: root.loading
        }
    }
    AppAlert {
        objectName: "devicesError"
        width: parent.width
        visible: root.failed
        theme: root.theme
        tone: AppAlertTone.Error
        message: (root.texts.language, root.texts.settingsErrorLoadingDevices(root.paired.error))
    }
    Text {
        objectName: "noPairedDevices"
        width: parent.width
        visible: root.settled && !root.failed && root.devices.count === 0
        text: root.texts.settingsNoPairedDevices
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: Theme.fontBody
        color: root.theme.textSecondary
    }
    SettingsGroup {
        objectName: "pairedDevicesGroup"
        theme: root.theme
        visible: root.settled && !root.failed && root.devices.count > 0

        Repeater {
            model: root.devices

            PairedDeviceRow {
                required property var model
                required property int index
                width: parent.width
                theme: root.theme
                device: model
                onRemoveRequested: root.remove(root.devices.get(index))
            }
        }
    }
}
