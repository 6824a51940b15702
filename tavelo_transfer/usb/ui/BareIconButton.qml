import QtQuick
import QtQuick.Controls
import Tavelo.Kit
import Tavelo.App

// A 32 × 32 toolbar button with a 16 glyph and a tooltip after 500 ms. `active` draws the selection colour behind
// it; the glyph is primary when active or hovered, secondary when enabled, the hint colour when disabled.
Rectangle {
    id: root

    property string icon
    property string tooltip
    property bool active: false
    readonly property bool hovered: hover.hovered

    signal tapped()

    width: 32
    height: 32
    radius: Theme.borderRadiusSm
    color: active ? Theme.selectedOverlay : (enabled && hover.hovered ? Theme.hoverOverlay : "transparent")

    Accessible.role: Accessible.Button
    Accessible.name: tooltip
    Accessible.onPressAction: if (root.enabled) root.tapped()

    GlyphImage {
        objectName: "bareIconGlyph"
        anchors.centerIn: parent
        name: root.icon
        size: 16
        color: !root.enabled ? Theme.textHint
                             : (root.active || hover.hovered ? Theme.textPrimary : Theme.textSecondary)
    }
    HoverHandler {
        id: hover
        cursorShape: root.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
    TapHandler {
        enabled: root.enabled
        onTapped: root.tapped()
    }
    ToolTip.visible: hover.hovered && root.tooltip !== ""
    ToolTip.delay: 500
    ToolTip.text: root.tooltip
}
