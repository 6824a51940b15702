import QtQuick
import QtQuick.Controls
import Tavelo.Kit

// An icon with hover and press feedback (corner radius 2, 8 px around the icon), the click cursor and a tooltip.
Rectangle {
    id: root

    property QtObject theme: Theme
    property string icon
    property string tooltip
    property real iconSize: 14
    readonly property bool hovered: hover.hovered
    readonly property bool pressed: tap.pressed

    signal clicked()

    implicitWidth: iconSize + 16
    implicitHeight: iconSize + 16
    radius: 2
    color: (theme.revision, theme.interactionOverlay(hovered, pressed))

    Accessible.role: Accessible.Button
    Accessible.name: tooltip

    KitIcon {
        anchors.centerIn: parent
        icon: root.icon
        size: root.iconSize
        color: root.theme.iconColor
    }
    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        id: tap
        onTapped: root.clicked()
    }
    ToolTip.visible: hovered && tooltip !== ""
    ToolTip.text: tooltip
    ToolTip.delay: 500
    ToolTip.timeout: 2000
}
