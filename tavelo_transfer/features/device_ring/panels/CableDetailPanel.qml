import QtQuick
import QtQuick.Controls
import Tavelo.Kit
import Tavelo.App
import Tavelo.Usb
import Tavelo.RingPanels

// The panel of a phone that only the cable reaches: its name, what can be done with it, and the USB section with
// the mount controls. `cableId` names the phone among the cable devices.
Item {
    id: root

    property string cableId
    readonly property var t: Providers.texts
    readonly property alias model: panelModel

    signal closeRequested()

    objectName: "cableDetailPanel"

    CablePanelModel {
        id: panelModel
        cableId: root.cableId
    }
    Binding {
        target: panelModel.usbSection
        property: "language"
        value: root.t.language
    }

    PageToolbar {
        id: toolbar
        width: root.width
        title: panelModel.displayName
        closable: true
        closeTooltip: (root.t.language, root.t.commonClose)
        onClose: root.closeRequested()
    }

    Flickable {
        id: flick
        anchors.top: toolbar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentHeight: body.height + 40
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: body
            x: 20
            y: 20
            width: flick.width - 40
            spacing: 20
            visible: panelModel.present

            CableStateBanner {
                width: body.width
                cable: panelModel
            }
            UsbSection {
                id: usbSection
                objectName: "usbSection"
                width: body.width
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
    }
}
