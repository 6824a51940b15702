import QtQuick
import Tavelo.Kit
import Tavelo.Usb

// One USB section on a panel's surface, as a device's detail panel shows it, in the theme mode the test sets.
Rectangle {
    id: host

    property int themeMode: 1
    readonly property color borderColor: Theme.borderColor

    width: 380
    height: section.height + 40
    color: Theme.surfaceColor
    onThemeModeChanged: Theme.mode = themeMode
    Component.onCompleted: Theme.mode = themeMode

    UsbSection {
        id: section
        objectName: "section"
        x: 20
        y: 20
        width: parent.width - 40
    }
}
