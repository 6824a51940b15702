import QtQuick
import Tavelo.RingPanels
import Tavelo.Pairing

// The detail panel beside the ring, loaded by the ring page into its slot "ringPanel". The page sets `panelKind`
// ("device", "local", "cable"; "" for none), `deviceId` (for "device") and `cableId` (for "cable") and listens to
// closeRequested().
Rectangle {
    id: root

    property string panelKind
    property string deviceId
    property string cableId

    signal closeRequested()

    // Opens the pairing of a discovered device (its "Pair device"): the waiting dialog with the code.
    function openPairing(deviceId) {
        PairingViews.showPairingDialog(root, deviceId)
    }

    objectName: "ringPanel"
    color: "transparent"
    implicitWidth: 300

    Loader {
        id: loader
        anchors.fill: parent
        sourceComponent: root.panelKind === "device" ? deviceComponent
                       : root.panelKind === "local" ? localComponent
                       : root.panelKind === "cable" ? cableComponent : null
    }

    Component {
        id: deviceComponent
        DeviceDetailPanel {
            deviceId: root.deviceId
            onCloseRequested: root.closeRequested()
            onPairRequested: (id) => root.openPairing(id)
        }
    }
    Component {
        id: localComponent
        LocalDevicePanel {
            onCloseRequested: root.closeRequested()
        }
    }
    Component {
        id: cableComponent
        CableDetailPanel {
            cableId: root.cableId
            onCloseRequested: root.closeRequested()
        }
    }
}
