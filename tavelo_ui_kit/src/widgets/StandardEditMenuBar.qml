import QtQuick
import QtQuick.Window
import Tavelo.Kit

// Wraps the application's root view, which it shows unchanged, and gives the window the standard edit commands.
// On Linux there is no menu strip: Ctrl+X, Ctrl+C, Ctrl+V and Ctrl+A go to the focused text item (read-only text
// takes only copy and select all; without a focused text item nothing happens), Ctrl+Q quits and F11 toggles full
// screen; the window manager provides minimise, zoom and the rest. A focused text field handles these keys itself
// first, so no window shortcut takes them from it. The labels name the right-click edit menu of the kit's text
// fields and selectable texts.
//
//     StandardEditMenuBar { anchors.fill: parent; applicationName: "Tavelo Transfer"; RootPage { anchors.fill: parent } }
Item {
    id: bar

    property string applicationName
    property StandardEditMenuLabels labels: StandardEditMenuLabels {}
    default property alias content: box.data

    implicitWidth: box.childrenRect.width
    implicitHeight: box.childrenRect.height

    Component.onCompleted: EditMenu.labels = bar.labels
    onLabelsChanged: EditMenu.labels = bar.labels
    Component.onDestruction: {
        if (EditMenu.labels === bar.labels)
            EditMenu.labels = null
    }

    Item {
        id: box
        anchors.fill: parent
    }

    Shortcut {
        sequences: [StandardKey.Cut]
        onActivated: EditMenu.sendToFocus(bar.Window.window, EditMenu.Cut)
    }
    Shortcut {
        sequences: [StandardKey.Copy]
        onActivated: EditMenu.sendToFocus(bar.Window.window, EditMenu.Copy)
    }
    Shortcut {
        sequences: [StandardKey.Paste]
        onActivated: EditMenu.sendToFocus(bar.Window.window, EditMenu.Paste)
    }
    Shortcut {
        sequences: [StandardKey.SelectAll]
        onActivated: EditMenu.sendToFocus(bar.Window.window, EditMenu.SelectAll)
    }
    Shortcut {
        sequence: "Ctrl+Q"
        onActivated: Qt.quit()
    }
    Shortcut {
        sequence: "F11"
        onActivated: EditMenu.toggleFullScreen(bar.Window.window)
    }
}
