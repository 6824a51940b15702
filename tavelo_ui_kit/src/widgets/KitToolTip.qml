import QtQuick
import Tavelo.Kit

// A tooltip drawn as an item above its target (not as a popup), for places that lie above the window's popups,
// such as the toast layer. Shown after the theme's wait while the target is hovered, for the theme's show time.
Rectangle {
    id: root

    property Item target
    property string text
    property QtObject theme: Theme
    property QtObject controls: ControlTheme

    visible: shown && text !== ""
    property bool shown: false
    parent: target
    z: 1000
    x: target ? Math.round((target.width - width) / 2) : 0
    y: target ? -height - 4 : 0
    width: label.implicitWidth + 16
    height: label.implicitHeight + 8
    radius: controls.tooltipRadius
    color: controls.tooltipBackground

    Text {
        id: label
        anchors.centerIn: parent
        text: root.text
        textFormat: Text.PlainText
        font.pixelSize: root.controls.tooltipTextSize
        color: root.controls.tooltipText
    }
    Timer {
        id: wait
        interval: root.controls.tooltipWaitMs
        onTriggered: {
            root.shown = true
            hide.restart()
        }
    }
    Timer {
        id: hide
        interval: root.controls.tooltipShowMs
        onTriggered: root.shown = false
    }
    Connections {
        target: root.target
        function onHoveredChanged() {
            if (root.target.hovered) {
                wait.restart()
            } else {
                wait.stop()
                hide.stop()
                root.shown = false
            }
        }
    }
}
