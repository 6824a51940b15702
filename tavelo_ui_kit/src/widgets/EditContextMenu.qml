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
    property Menu menu: null // made at the first right click

    parent: target
    anchors.fill: parent

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: function(point) {
            if (!root.menu)
                root.menu = menuComponent.createObject(root, { target: root.target, z: root.menuZ })
            root.menu.popup(root, point.position.x, point.position.y)
        }
    }
    Component {
        id: menuComponent

        Menu {
            id: menu
            objectName: "editMenu"

            property Item target
            readonly property bool readOnly: target && target.readOnly === true
            readonly property bool hasSelection: target && target.selectedText !== ""

            focus: target ? target.activeFocusOnPress !== false : true

            MenuItem {
                objectName: "editMenuCut"
                text: EditMenu.labels.cut
                enabled: !menu.readOnly && menu.hasSelection
                onTriggered: EditMenu.send(menu.target, EditMenu.Cut)
            }
            MenuItem {
                objectName: "editMenuCopy"
                text: EditMenu.labels.copy
                enabled: menu.hasSelection
                onTriggered: EditMenu.send(menu.target, EditMenu.Copy)
            }
            MenuItem {
                objectName: "editMenuPaste"
                text: EditMenu.labels.paste
                enabled: !menu.readOnly && menu.target && menu.target.canPaste === true
                onTriggered: EditMenu.send(menu.target, EditMenu.Paste)
            }
            MenuItem {
                objectName: "editMenuSelectAll"
                text: EditMenu.labels.selectAll
                onTriggered: EditMenu.send(menu.target, EditMenu.SelectAll)
            }
        }
    }
}
