import QtQuick
import Tavelo.App

// The collapsible sidebar: 236 px expanded, 62 px collapsed (animated over 200 ms), the header, the five
// sections in a scrolling list and the settings section pinned below.
Rectangle {
    id: root

    property int current: 0
    readonly property bool expanded: Providers.sidebar.expanded
    readonly property int activeCount: Providers.transferSummary ? Providers.transferSummary.count : 0

    // Whether the sidebar's header carries the active-transfer chip (the title bar does when it is drawn).
    property bool carriesChip: true

    signal selected(int position)

    objectName: "sidebar"
    implicitWidth: expanded ? 236 : 62
    width: implicitWidth
    color: Providers.tones.chromeTone

    Behavior on width {
        NumberAnimation { duration: 200; easing.type: Easing.OutCubic }
    }

    SidebarHeader {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        expanded: root.expanded
        carriesChip: root.carriesChip
    }
    ListView {
        id: list
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: header.bottom
        anchors.bottom: settingsItem.top
        anchors.bottomMargin: 2
        clip: true
        spacing: 2
        model: 5
        boundsBehavior: Flickable.StopAtBounds
        delegate: SidebarItem {
            required property int index
            x: 8
            width: list.width - 16
            position: index
            selected: root.current === index
            expanded: root.expanded
            badgeCount: index === 2 ? root.activeCount : 0
            onActivated: root.selected(index)
        }
    }
    SidebarItem {
        id: settingsItem
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 8
        position: 5
        selected: root.current === 5
        expanded: root.expanded
        onActivated: root.selected(5)
    }
}
