import QtQuick
import QtQuick.Controls
import Tavelo.Kit

// The edit menu of a text item, opened with the right mouse button: Cut, Copy, Paste and Select All, labelled
// from the StandardEditMenuBar's labels. On read-only text only Copy and Select All can be chosen. The menu is made
// at the first right click: a page holds many text items and most never open it.
Item {
    id: root

    property Item target
    property real menuZ: 0
    readonly property bool readOnly: target && target.readOnly === true
    readonly property bool hasSelection: target && target.selectedText !== ""
    property Menu menu: null // made at the first right click

    parent: target
    anchors.fill: parent


    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: function(point) {
            if (!root.menu)
                root.menu = menuComponent.createObject(root)
            root.menu.popup(root, point.position.x, point.position.y)
        }
    }
    Component {
        id: menuComponent

        Menu {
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
}
