import QtQuick
import QtQuick.Templates as T
import Tavelo.Kit

// Tooltips: #3A3F47 with radius 4, text 12; the theme's wait and show times unless a control sets its own.
T.ToolTip {
    id: control

    x: parent ? (parent.width - implicitWidth) / 2 : 0
    y: -implicitHeight - 4
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)
    margins: 6
    leftPadding: 8
    rightPadding: 8
    topPadding: 4
    bottomPadding: 4
    delay: ControlTheme.tooltipWaitMs
    timeout: ControlTheme.tooltipShowMs
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent | T.Popup.CloseOnReleaseOutsideParent
    font.pixelSize: ControlTheme.tooltipTextSize

    contentItem: Text {
        text: control.text
        textFormat: Text.PlainText
        font: control.font
        wrapMode: Text.Wrap
        color: ControlTheme.tooltipText
    }
    background: Rectangle {
        radius: ControlTheme.tooltipRadius
        color: ControlTheme.tooltipBackground
    }
}
