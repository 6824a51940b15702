import QtQuick
import Tavelo.App
import QtQuick.Controls
import Tavelo.Kit as Kit

// Collapses or expands the sidebar.
Rectangle {
    id: root

    property bool expanded: true
    readonly property string tooltip: expanded ? "Collapse sidebar" : "Expand sidebar"

    objectName: "collapseButton"
    implicitWidth: 28
    implicitHeight: 28
    radius: Kit.Theme.borderRadiusXs
    color: (Kit.Theme.revision, Kit.Theme.interactionOverlay(hover.hovered, tap.pressed))
    activeFocusOnTab: true
    border.width: activeFocus ? 1.5 : 0
    border.color: Kit.Theme.primaryColor

    Accessible.role: Accessible.Button
    Accessible.name: tooltip
    Accessible.onPressAction: Providers.sidebar.toggle()

    GlyphImage {
        anchors.centerIn: parent
        name: root.expanded ? "sidebar_collapse" : "sidebar_expand"
        color: Kit.Theme.iconColor
        size: 16
    }
    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        id: tap
        onTapped: Providers.sidebar.toggle()
    }
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            event.accepted = true
            Providers.sidebar.toggle()
        }
    }
    ToolTip.visible: hover.hovered
    ToolTip.text: tooltip
    ToolTip.delay: 400
}
