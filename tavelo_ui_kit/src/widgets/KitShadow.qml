import QtQuick

// A soft shadow under a rounded box: `blur` px of fading rings around the box, shifted by (offsetX, offsetY).
// Place it as the box's sibling below it, with the same geometry.
Item {
    id: root

    property color color: Qt.rgba(0, 0, 0, 0.1)
    property real radius: 0
    property real offsetX: 0
    property real offsetY: 0
    property int blur: 8

    Repeater {
        model: Math.max(1, Math.round(root.blur / 2))

        Rectangle {
            readonly property real spread: (index + 1) * root.blur / (2 * Math.max(1, Math.round(root.blur / 2)))
            x: root.offsetX - spread + root.blur / 4
            y: root.offsetY - spread + root.blur / 4
            width: root.width + 2 * spread - root.blur / 2
            height: root.height + 2 * spread - root.blur / 2
            radius: root.radius + spread
            color: "transparent"
            border.width: root.blur / (2 * Math.max(1, Math.round(root.blur / 2))) + 0.5
            border.color: Qt.rgba(root.color.r, root.color.g, root.color.b,
                                  root.color.a * Math.pow(1 - index / Math.max(1, Math.round(root.blur / 2)), 2))
        }
    }
    Rectangle {
        x: root.offsetX + root.blur / 4
        y: root.offsetY + root.blur / 4
        width: root.width - root.blur / 2
        height: root.height - root.blur / 2
        radius: root.radius
        color: root.color
    }
}
