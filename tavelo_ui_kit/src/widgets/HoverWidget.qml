import QtQuick
import Tavelo.Kit

// A box around its content whose background shows hover and press feedback (no ink effects). The content is
// painted above the overlay; a tap emits tapped(); the pointer shows the click cursor.
Rectangle {
    id: root

    property QtObject theme: Theme
    property real cornerRadius: 0
    readonly property bool hovered: hover.hovered
    readonly property bool pressed: tap.pressed
    readonly property int cursorShape: hover.cursorShape
    default property alias content: box.data

    signal tapped()

    implicitWidth: box.childrenRect.width
    implicitHeight: box.childrenRect.height
    radius: cornerRadius
    color: (theme.revision, theme.interactionOverlay(hovered, pressed))

    Item {
        id: box
        anchors.fill: parent
    }
    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        id: tap
        onTapped: root.tapped()
    }
}
