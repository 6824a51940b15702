import QtQuick

// An indeterminate circular progress indicator: a turning three-quarter ring.
Item {
    id: root

    property color color: "black"
    property real strokeWidth: 2
    property bool running: visible

    implicitWidth: 16
    implicitHeight: 16

    Canvas {
        id: ring
        anchors.fill: parent
        onPaint: {
            var ctx = getContext("2d")
            ctx.reset()
            ctx.lineWidth = root.strokeWidth
            ctx.strokeStyle = root.color
            ctx.lineCap = "round"
            ctx.beginPath()
            var r = Math.min(width, height) / 2 - root.strokeWidth / 2
            ctx.arc(width / 2, height / 2, r, 0, Math.PI * 1.5, false)
            ctx.stroke()
        }
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
            running: root.running
        }
    }
    onColorChanged: ring.requestPaint()
}
