import QtQuick
import Tavelo.Usb

// The root's host of the explorer pages beside a device panel (a USB section with its mount controls) that the test
// can take away, as the device ring does when the selection moves or the phone's panel is swapped.
Item {
    id: root

    property QtObject sectionModel

    width: 380
    height: 420

    Loader {
        objectName: "panel"
        width: root.width
        source: "MountHost.qml"
        onLoaded: item.sectionModel = root.sectionModel
    }

    AndroidExplorerHost {
        anchors.fill: parent
    }
}
