import QtQuick
import Tavelo.Kit

// A toolbar action of the gallery: a small outlined label button.
Rectangle {
    property string label
    width: text.implicitWidth + 20
    height: 30
    radius: 4
    color: "transparent"
    border.color: Theme.borderColor
    Text {
        id: text
        anchors.centerIn: parent
        text: parent.label
        color: Theme.textPrimary
        font.pixelSize: 12
    }
}
