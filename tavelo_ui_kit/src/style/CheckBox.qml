import QtQuick
import QtQuick.Templates as T
import Tavelo.Kit

// Check boxes of the kit's look: corner radius 2, the theme's border, filled with the accent when checked.
T.CheckBox {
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
        objectName: "checkIndicator"
        readonly property bool filled: control.checkState !== Qt.Unchecked
        implicitWidth: 18
        implicitHeight: 18
        x: control.text ? control.leftPadding : control.leftPadding + (control.availableWidth - width) / 2
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: ControlTheme.checkboxRadius
        color: filled ? (control.enabled ? ControlTheme.checkedFill : Theme.textHint) : "transparent"
        border.width: filled && !control.visualFocus ? 0 : 2
        border.color: control.visualFocus ? Theme.primaryColor
                                          : (ControlTheme.revision, ControlTheme.checkboxBorder(control.enabled))

        Text {
            anchors.centerIn: parent
            visible: control.checkState === Qt.Checked
            text: "\u2713"
            font.pixelSize: 13
            font.bold: true
            color: ControlTheme.checkMark
        }
        Rectangle {
            anchors.centerIn: parent
            visible: control.checkState === Qt.PartiallyChecked
            width: 10
            height: 2
            color: ControlTheme.checkMark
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
