import QtQuick
import Tavelo.App
import Tavelo.Usb
import Tavelo.RingPanels

// The panel of a phone that only the cable reaches: its name, what can be done with it, and the USB section with
// the mount controls. `cableId` names the phone among the cable devices.
DevicePanelScaffold {
    id: root

    property string cableId
    readonly property AppTexts t: Providers.texts
    readonly property alias model: panelModel

    signal closeRequested()

    objectName: "cableDetailPanel"
    title: panelModel.displayName
    bodySpacing: 20
    // A phone gone from the cable keeps the toolbar, without the sections.
    bodyVisible: panelModel.present
    onCloseClicked: root.closeRequested()

    CablePanelModel {
        id: panelModel
        cableId: root.cableId
    }
    Binding {
        target: panelModel.usbSection
        property: "language"
        value: root.t.language
    }

    CableStateBanner {
        width: root.bodyWidth
        cable: panelModel
    }
    UsbSection {
        id: usbSection
        objectName: "usbSection"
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
