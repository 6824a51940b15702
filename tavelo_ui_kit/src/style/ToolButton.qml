import QtQuick
import QtQuick.Templates as T
import Tavelo.Kit

// Tool buttons as the theme's icon buttons: no fill, the overlay on transparent, insets 4, at least 28 x 28,
// corner radius 4.
T.ToolButton {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    padding: ControlTheme.iconButtonPadding
    spacing: 6
    hoverEnabled: true
    font.pixelSize: ControlTheme.buttonTextSize
    font.weight: ControlTheme.buttonTextWeight

    icon.width: 16
    icon.height: 16
    icon.color: (ControlTheme.revision, ControlTheme.buttonForeground(ButtonKind.Icon, enabled))

    contentItem: Row {
        spacing: control.icon.source.toString() !== "" && control.text !== "" ? control.spacing : 0
        Image {
            anchors.verticalCenter: parent.verticalCenter
            visible: control.icon.source.toString() !== ""
            source: control.icon.source
            sourceSize: Qt.size(control.icon.width, control.icon.height)
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            font: control.font
            color: control.checked ? Theme.primaryColor : control.icon.color
        }
    }

    background: Rectangle {
        implicitWidth: ControlTheme.iconButtonMinSize
        implicitHeight: ControlTheme.iconButtonMinSize
        radius: ControlTheme.iconButtonRadius
        color: (ControlTheme.revision,
                ControlTheme.buttonOverlay(ButtonKind.Icon, control.enabled && control.hovered, control.down))
        border.width: control.visualFocus ? 2 : 0
        border.color: Theme.primaryColor
    }
}
