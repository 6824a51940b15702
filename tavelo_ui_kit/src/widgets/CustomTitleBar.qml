import QtQuick
import Tavelo.Kit

// The kit's plain title strip: 32 px, 78 px of free room at the start, the title centred in the rest (13, weight
// 500). A drag on it moves the window, a double click maximises or restores it; pointer events also reach the
// views beneath (clicks propagate). The window calls go through `windowOps` (tests give their own); both asynchronous answers are
// used only while the bar is still there, and a failed call leaves `maximized` as it was. Under a window manager's
// frame (which carries the title, the buttons and the move) the strip is not drawn and takes no room.
Rectangle {
    id: bar

    property string title
    property var windowOps: defaultOps
    property bool maximized: false
    // Set to false when the bar goes; the callbacks hold this object, not the bar.
    readonly property var _alive: ({ shown: true })

    // Set to draw the strip in any window; by default it is drawn only in a window without the desktop's frame
    // (the window's flags carry no change signal: they are read when the bar gets its window).
    property bool drawn: false
    property bool _frameless: false
    readonly property bool shown: drawn || _frameless
    function _readFrame() {
        const w = bar.Window.window
        bar._frameless = w !== null && (w.flags & Qt.FramelessWindowHint) !== 0
    }
    Window.onWindowChanged: _readFrame()

    visible: shown
    implicitHeight: shown ? 32 : 0
    height: implicitHeight
    color: ControlTheme.titleStripColor

    WindowOps {
        id: defaultOps
    }

    function toggleMaximized() {
        var alive = bar._alive
        var wanted = !bar.maximized
        bar.windowOps.setMaximized(bar.Window.window, wanted, function(ok) {
            if (alive.shown && ok === true)
                bar.maximized = !bar.maximized
        })
    }

    Component.onCompleted: {
        bar._readFrame()
        var alive = bar._alive
        bar.windowOps.isMaximized(bar.Window.window, function(maximized) {
            if (alive.shown && (maximized === true || maximized === false))
                bar.maximized = maximized
        })
    }
    Component.onDestruction: _alive.shown = false

    Text {
        objectName: "titleBarTitle"
        x: 78
        width: parent.width - 78
        height: parent.height
        text: bar.title
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        font.pixelSize: 13
        font.weight: Font.Medium
        color: Theme.textPrimary
    }
    MouseArea {
        property point pressedAt
        property bool moving: false

        anchors.fill: parent
        propagateComposedEvents: true
        onPressed: function(mouse) {
            pressedAt = Qt.point(mouse.x, mouse.y)
            moving = false
        }
        onPositionChanged: function(mouse) {
            var far = Math.abs(mouse.x - pressedAt.x) > Qt.styleHints.startDragDistance
                    || Math.abs(mouse.y - pressedAt.y) > Qt.styleHints.startDragDistance
            if (pressed && !moving && far) {
                moving = true
                bar.windowOps.startMove(bar.Window.window)
            }
        }
        onDoubleClicked: bar.toggleMaximized()
    }
}
