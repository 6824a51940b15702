import QtQuick
import Tavelo.Kit
import Tavelo.App

// A compact state line: a 10 × 10 spinning ring while busy, else a 7 × 7 dot (the secondary text colour when no
// colour is given), 6 pixels of space and the label in 12-pixel secondary text, one line.
Item {
    id: root

    property bool busy: false
    property string label
    // The dot's colour; undefined for the secondary text colour.
    property var color: undefined

    implicitWidth: 10 + 6 + labelText.implicitWidth
    implicitHeight: Math.max(10, labelText.implicitHeight)

    Item {
        id: mark
        width: 10
        height: 10
        anchors.verticalCenter: parent.verticalCenter

        Canvas {
            id: spinner
            objectName: "statusSpinner"
            visible: root.busy
            anchors.fill: parent
            property color stroke: Theme.primaryColor
            onStrokeChanged: requestPaint()
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                ctx.lineWidth = 1.5
                ctx.strokeStyle = stroke
                ctx.lineCap = "round"
                ctx.beginPath()
                ctx.arc(5, 5, 4.25, 0, Math.PI * 1.5)
                ctx.stroke()
            }
            RotationAnimator on rotation {
                running: root.busy && spinner.visible
                from: 0
                to: 360
                duration: 900
                loops: Animation.Infinite
            }
        }
        Rectangle {
            objectName: "statusDot"
            visible: !root.busy
            anchors.centerIn: parent
            width: 7
            height: 7
            radius: width / 2
            color: root.color !== undefined ? root.color : Theme.textSecondary
        }
    }
    Text {
        id: labelText
        objectName: "statusLabel"
        anchors.left: mark.right
        anchors.leftMargin: 6
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        text: root.label
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        font.pixelSize: Theme.fontSmall
        color: Theme.textSecondary
    }
}
