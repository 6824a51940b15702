import QtQuick
import QtQuick.Controls
import Tavelo.Usb

// The explorer page of one phone over the whole window, above the page it was opened from (so it can be closed: its
// close button, or Escape once nothing is selected).
//
//   AndroidExplorerPopup.open(item, serial, name)   ->  see AndroidExplorerPage.open in MountButton.qml
Popup {
    id: root

    property string serial
    property string name
    readonly property alias page: page

    objectName: "explorerPopup"
    parent: Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    padding: 0
    modal: true
    focus: true
    closePolicy: Popup.NoAutoClose
    enter: null
    exit: null
    background: null
    onClosed: destroy()

    AndroidExplorerPage {
        id: page
        objectName: "androidExplorerPage"
        anchors.fill: parent
        focus: true
        serial: root.serial
        name: root.name
        closable: true
        onClosed: root.close()
        // Escape that the page passes on (nothing selected, no dialog of its own open) closes it.
        Keys.onEscapePressed: root.close()
    }
}
