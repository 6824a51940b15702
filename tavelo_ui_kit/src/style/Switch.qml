import QtQuick
import QtQuick.Templates as T
import Tavelo.Kit

// Switches of the kit's look: the accent track when on, an outlined tonal track when off; no splash.
T.Switch {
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
        objectName: "switchTrack"
        implicitWidth: 36
        implicitHeight: 20
        x: control.text ? control.leftPadding : control.leftPadding + (control.availableWidth - width) / 2
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: height / 2
        color: (ControlTheme.revision, ControlTheme.switchTrack(control.checked, control.enabled))
        border.width: control.visualFocus ? 2 : control.checked ? 0 : 1.5
        border.color: control.visualFocus ? Theme.primaryColor
                                          : (ControlTheme.revision,
                                             ControlTheme.switchTrackBorder(control.checked, control.enabled))

        Rectangle {
            readonly property real size: control.checked || control.down ? 14 : 10
            x: control.checked ? parent.width - width - (parent.height - size) / 2 : (parent.height - size) / 2
            y: (parent.height - height) / 2
            width: size
            height: size
            radius: size / 2
            color: (ControlTheme.revision, ControlTheme.switchThumb(control.checked, control.enabled))
            Behavior on x { NumberAnimation { duration: ControlTheme.buttonAnimationMs } }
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
