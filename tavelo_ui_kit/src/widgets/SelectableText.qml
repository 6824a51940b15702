import QtQuick
import Tavelo.Kit

// Read-only text that the user can select with the mouse and copy (Ctrl+C while focused, or the right-click edit
// menu). Always plain text. `takesFocus` false keeps the keyboard focus where it is when the text is clicked.
TextEdit {
    id: root

    property bool takesFocus: true
    // Extra z for the edit menu, for texts inside layers above the window's popups.
    property real menuZ: 0

    readOnly: true
    selectByMouse: true
    textFormat: TextEdit.PlainText
    wrapMode: TextEdit.Wrap
    activeFocusOnPress: takesFocus
    selectionColor: ControlTheme.selectionColor
    selectedTextColor: color
    persistentSelection: !takesFocus

    EditContextMenu {
        target: root
        menuZ: root.menuZ
    }
}
