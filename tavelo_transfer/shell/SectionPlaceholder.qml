import QtQuick
import Tavelo.App
import Tavelo.Kit

// A section whose page has not been registered: its label, quietly.
Item {
    id: root

    property QtObject theme
    property string label

    Text {
        anchors.centerIn: parent
        text: root.label
        textFormat: Text.PlainText
        color: root.theme ? root.theme.textHint : "grey"
        font.pixelSize: Theme.fontSubtitle
    }
}
