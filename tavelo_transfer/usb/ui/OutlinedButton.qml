import QtQuick
import QtQuick.Controls
import Tavelo.Kit

// A button drawn as an outline: transparent, a strong border, primary text; the style's overlays on hover and
// press, the accent ring on keyboard focus.
Button {
    id: control

    leftPadding: 14
    rightPadding: 14
    contentItem: Text {
        text: control.text
        textFormat: Text.PlainText
        font: control.font
        color: control.enabled ? Theme.textPrimary : Theme.textSecondary
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        implicitHeight: ControlTheme.buttonMinHeight
        radius: ControlTheme.buttonRadius
        color: control.down ? Theme.pressOverlay : (control.hovered ? Theme.hoverOverlay : "transparent")
        border.width: control.visualFocus ? 2 : 1
        border.color: control.visualFocus ? Theme.primaryColor : Theme.borderColorStrong
    }
}
