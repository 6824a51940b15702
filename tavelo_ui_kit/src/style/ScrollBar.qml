import QtQuick
import QtQuick.Templates as T
import Tavelo.Kit

// Thin accent scroll bars: 3 px, 6 px while hovered or dragged, radius 8, 2 px from the edge, at least 36 px long.
T.ScrollBar {
    id: control

    readonly property bool wide: hovered || pressed
    readonly property real thickness: wide ? ControlTheme.scrollbarHoveredThickness : ControlTheme.scrollbarThickness

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    padding: ControlTheme.scrollbarMargin
    hoverEnabled: true
    visible: policy !== T.ScrollBar.AlwaysOff
    minimumSize: orientation === Qt.Horizontal ? ControlTheme.scrollbarMinThumb / Math.max(1, width)
                                               : ControlTheme.scrollbarMinThumb / Math.max(1, height)

    contentItem: Item {
        implicitWidth: ControlTheme.scrollbarHoveredThickness
        implicitHeight: ControlTheme.scrollbarHoveredThickness

        Rectangle {
            objectName: "scrollThumb"
            x: control.orientation === Qt.Vertical ? parent.width - width : 0
            y: control.orientation === Qt.Vertical ? 0 : parent.height - height
            width: control.orientation === Qt.Vertical ? control.thickness : parent.width
            height: control.orientation === Qt.Vertical ? parent.height : control.thickness
            radius: ControlTheme.scrollbarRadius
            color: (ControlTheme.revision, ControlTheme.scrollbarThumb(control.hovered, control.pressed))
            opacity: control.policy === T.ScrollBar.AlwaysOn || control.active || control.size < 1 ? 1 : 0
            visible: control.size < 1
        }
    }
}
