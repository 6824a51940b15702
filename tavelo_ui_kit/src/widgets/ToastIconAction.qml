import QtQuick
import QtQuick.Templates as T
import Tavelo.Kit

// A toast's small icon button: icon 14 in the secondary text colour in a fixed 26 x 26 box, with hover feedback
// and its own tooltip. It never takes the keyboard focus, so a dialog under the toasts keeps it.
T.AbstractButton {
    id: root

    property QtObject theme: Theme
    property string glyph
    property string tooltip

    width: 26
    height: 26
    padding: 0
    focusPolicy: Qt.NoFocus
    hoverEnabled: true
    Accessible.name: tooltip

    contentItem: KitIcon {
        icon: root.glyph
        size: 14
        color: root.theme.textSecondary
    }
    background: Rectangle {
        radius: root.theme.borderRadiusSm
        color: (root.theme.revision, root.theme.interactionOverlay(root.hovered, root.pressed))
    }

    KitToolTip {
        target: root
        text: root.tooltip
    }
}
