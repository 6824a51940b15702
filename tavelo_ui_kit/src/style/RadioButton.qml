import QtQuick
import QtQuick.Templates as T
import Tavelo.Kit

// Radio buttons of the kit's look: a ring in the check boxes' border colour, the accent ring and dot when checked.
T.RadioButton {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding,
                             implicitIndicatorHeight + topPadding + bottomPadding)
    padding: 4
    spacing: 8
    hoverEnabled: true
    font.pixelSize: ControlTheme.bodySize

    indicator: Rectangle {
        objectName: "radioIndicator"
        readonly property color tone: !control.enabled ? Theme.textHint
                                      : control.checked || control.visualFocus ? ControlTheme.checkedFill
                                      : (ControlTheme.revision, ControlTheme.checkboxBorder(true))
        implicitWidth: 18
        implicitHeight: 18
        x: control.text ? control.leftPadding : control.leftPadding + (control.availableWidth - width) / 2
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: width / 2
        color: control.hovered && control.enabled ? Theme.hoverOverlay : "transparent"
        border.width: control.visualFocus ? 2.5 : 2
        border.color: tone

        Rectangle {
            objectName: "radioDot"
            anchors.centerIn: parent
            width: 8
            height: 8
            radius: 4
            color: parent.tone
            visible: control.checked
        }
    }

    contentItem: Text {
        leftPadding: control.indicator ? control.indicator.width + control.spacing : 0
        text: control.text
        font: control.font
        color: control.enabled ? Theme.textPrimary : Theme.textHint
        verticalAlignment: Text.AlignVCenter
    }
}
