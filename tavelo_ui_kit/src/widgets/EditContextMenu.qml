import QtQuick
import QtQuick.Controls
import Tavelo.Kit

// The edit menu of a text item, opened with the right mouse button: Cut, Copy, Paste and Select All, labelled
// from the StandardEditMenuBar's labels. On read-only text only Copy and Select All can be chosen.
Item {
    id: root

    property Item target
    property real menuZ: 0
    readonly property bool readOnly: target && target.readOnly === true
    readonly property bool hasSelection: target && target.selectedText !== ""

    parent: target
    anchors.fill: parent

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: function(point) {
            menu.popup(root, point.position.x, point.position.y)
        }
    }
    Menu {
        id: menu
        objectName: "editMenu"
        z: root.menuZ
        focus: root.target ? root.target.activeFocusOnPress !== false : true

        MenuItem {
            objectName: "editMenuCut"
            text: EditMenu.labels.cut
            enabled: !root.readOnly && root.hasSelection
            onTriggered: EditMenu.send(root.target, EditMenu.Cut)
        }
        MenuItem {
            objectName: "editMenuCopy"
            text: EditMenu.labels.copy
            enabled: root.hasSelection
            onTriggered: EditMenu.send(root.target, EditMenu.Copy)
        }
        MenuItem {
            objectName: "editMenuPaste"
            text: EditMenu.labels.paste
            enabled: !root.readOnly && root.target && root.target.canPaste === true
            onTriggered: EditMenu.send(root.target, EditMenu.Paste)
        }
        MenuItem {
            objectName: "editMenuSelectAll"
            text: EditMenu.labels.selectAll
            onTriggered: EditMenu.send(root.target, EditMenu.SelectAll)
        }
    }
}
