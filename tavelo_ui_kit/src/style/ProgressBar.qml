import QtQuick
import QtQuick.Templates as T
import Tavelo.Kit

// Linear progress of the kit's look: the accent on a border-coloured track, 4 px unless given another height,
// rounded ends. Without a known value a third of the track slides across it.
T.ProgressBar {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    contentItem: Item {
        implicitWidth: 200
        implicitHeight: ControlTheme.progressThickness
        clip: control.indeterminate

        Rectangle {
            id: fill
            objectName: "progressFill"
            readonly property real sweep: control.indeterminate ? parent.width / 3 : 0
            x: control.indeterminate ? slide.offset * (parent.width + sweep) - sweep : 0
            width: control.indeterminate ? sweep : control.visualPosition * parent.width
            height: parent.height
            radius: height / 2
            color: control.enabled ? ControlTheme.progressFill : Theme.textHint
            visible: width > 0
        }
        QtObject {
            id: slide
            property real offset: 0
        }
        NumberAnimation {
            target: slide
            property: "offset"
            from: 0
            to: 1
            duration: 1400
            loops: Animation.Infinite
            running: control.indeterminate && control.visible
        }
    }

    background: Rectangle {
        objectName: "progressTrack"
        implicitWidth: 200
        implicitHeight: ControlTheme.progressThickness
        x: control.leftPadding
        y: control.topPadding
        width: control.availableWidth
        height: control.availableHeight
        radius: height / 2
        color: ControlTheme.progressTrack
    }
}
