import QtQuick
import Tavelo.Kit
import Tavelo.Usb

// One USB section on a panel's surface, as a device's detail panel shows it.
Rectangle {
    width: 380
    height: section.height + 40
    color: Theme.surfaceColor

    UsbSection {
        id: section
        objectName: "section"
        x: 20
        y: 20
        width: parent.width - 40
    }
}
