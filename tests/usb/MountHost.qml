import QtQuick
import Tavelo.Kit
import Tavelo.Usb

// A cable-only phone's USB section with its mount controls in the slot, on a panel's surface.
Rectangle {
    id: host

    property int themeMode: 1
    property alias sectionModel: section.model

    width: 380
    height: section.height + 40
    color: Theme.surfaceColor
    onThemeModeChanged: Theme.mode = themeMode
    Component.onCompleted: Theme.mode = themeMode

    UsbSection {
        id: section
        x: 20
        y: 20
        width: parent.width - 40

        MountButton {
            objectName: "mountControls"
            width: section.width
            serial: section.model.mountSerial
            name: section.model.deviceName
            cableState: section.model.cableState
        }
    }
}
