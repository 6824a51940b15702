import QtQuick
import QtQuick.Controls
import Tavelo.Kit
import Tavelo.App

// A 28-pixel icon button with a tooltip, for the explorer's toolbars and rows.
Rectangle {
    id: root

    property string icon
    property string tooltip
    property color iconColor: Theme.iconColor
    signal tapped()

    width: 28
    height: 28
    radius: Theme.borderRadiusSm
    color: (Theme.revision, Theme.interactionOverlay(hover.hovered, tap.pressed))
    opacity: enabled ? 1 : 0.4
    Accessible.role: Accessible.Button
    Accessible.name: root.tooltip

    GlyphImage {
        anchors.centerIn: parent
        name: root.icon
        color: root.iconColor
        size: 16
    }
    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        id: tap
        onTapped: root.tapped()
    }
    ToolTip.visible: hover.hovered && root.tooltip !== ""
    ToolTip.text: root.tooltip
    ToolTip.delay: 500
}
