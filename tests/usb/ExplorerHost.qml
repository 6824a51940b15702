import QtQuick
import Tavelo.Kit
import Tavelo.Usb

// The explorer page at a typical window size, started by the test once its file system is set.
Rectangle {
    width: 1000
    height: 640
    color: Theme.pageBackground

    AndroidExplorerPage {
        objectName: "page"
        anchors.fill: parent
        focus: true
        autoStart: false
        serial: "R5CT"
        name: "Pixel 7"
        closable: true
    }
}
