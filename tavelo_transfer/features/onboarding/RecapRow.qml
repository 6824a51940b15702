import QtQuick
import Tavelo.Kit
import Tavelo.Onboarding

// One line of the recap: the label on the left, the value right-aligned in the rest.
Item {
    id: root

    property string label
    property string value
    property bool monospace: false

    width: parent ? parent.width : implicitWidth
    implicitHeight: 44

    Text {
        id: labelText
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        text: root.label
        textFormat: Text.PlainText
        font.pixelSize: Theme.fontBody
        color: Theme.textSecondary
    }
    Text {
        objectName: "recapValue"
        anchors.left: labelText.right
        anchors.leftMargin: 16
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        horizontalAlignment: Text.AlignRight
        text: root.value
        textFormat: Text.PlainText
        elide: Text.ElideMiddle
        maximumLineCount: 1
        font.pixelSize: Theme.fontBody
        font.family: root.monospace ? "DejaVu Sans Mono" : Qt.application.font.family
        color: Theme.textPrimary
    }
}
