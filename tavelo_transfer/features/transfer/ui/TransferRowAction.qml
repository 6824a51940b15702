import QtQuick
import QtQuick.Controls
import Tavelo.Kit as Kit
import Tavelo.App

// A compact icon button of a transfer row; the tooltip names the action. A destructive one is drawn in red.
ToolButton {
    id: root

    property string glyph
    property string tip
    property bool destructive: false

    implicitWidth: 28
    implicitHeight: 28
    padding: 0
    ToolTip.visible: hovered
    ToolTip.text: tip
    Accessible.name: tip

    contentItem: Item {
        GlyphImage {
            anchors.centerIn: parent
            name: root.glyph
            size: 16
            color: root.destructive ? Kit.Theme.dangerColor : Kit.Theme.iconColor
            opacity: root.enabled ? 1 : 0.4
        }
    }
}
