import QtQuick
import Tavelo.Kit
import Tavelo.App

// A corner badge: a disc of `size` in `color` (the canvas tone by default) with, inset by 1.5 pixels, a disc in
// the border colour and the child centred on it.
Rectangle {
    id: root

    property real size: 14
    property color badgeColor: Providers.tones ? Providers.tones.canvasTone : Theme.pageBackground
    default property alias child: inner.data

    width: size
    height: size
    radius: size / 2
    color: badgeColor

    Rectangle {
        id: inner
        anchors.fill: parent
        anchors.margins: 1.5
        radius: width / 2
        color: Theme.borderColor
    }
}
