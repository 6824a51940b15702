import QtQuick
import Tavelo.App
import Tavelo.Kit as Kit

// The shell frame, top to bottom: the title bar (only in a window without the desktop's frame), the invisible notification host and request listeners, the update
// bar's slot (no height until the update bar exists), then the sidebar, a 1-px divider and the current section under
// its theme.
Rectangle {
    id: root

    property string location: Providers.router.location
    readonly property int current: Providers.nav.fromRoute(location)

    objectName: "appShell"
    color: Providers.tones.canvasTone

    CustomTitleBar {
        id: titleBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
    }
    NotificationHost {
        anchors.top: titleBar.bottom
    }
    // Incoming offers (alert and dialog), withdrawn offers and the end of the visibility window, while the shell
    // is on screen.
    ShellListeners {
        id: listeners
        objectName: "shellListeners"
    }
    Loader {
        id: updateBar
        objectName: "updateBarSlot"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: titleBar.bottom
        height: item ? item.implicitHeight : 0
        source: (Providers.pages.revision, Providers.pages.slotFor("updateBar"))
    }
    AppSidebar {
        id: sidebar
        anchors.left: parent.left
        anchors.top: updateBar.bottom
        anchors.bottom: parent.bottom
        current: root.current
        carriesChip: !titleBar.drawn
        onSelected: (position) => Providers.router.go(Providers.nav.route(position))
    }
    Rectangle {
        id: divider
        objectName: "sidebarDivider"
        anchors.left: sidebar.right
        anchors.top: updateBar.bottom
        anchors.bottom: parent.bottom
        width: 1
        color: Kit.Theme.borderColor
    }
    SectionTheme {
        anchors.left: divider.right
        anchors.right: parent.right
        anchors.top: updateBar.bottom
        anchors.bottom: parent.bottom
        section: root.current
    }
}
