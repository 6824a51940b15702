import QtQuick
import QtQuick.Controls
import Tavelo.Kit
import Tavelo.App

// A toolbar check box with its label beside it, or, when compact, with the label as tooltip and accessible name.
// A tap anywhere on it asks for the opposite of `value`.
Item {
    id: root

    property string label
    property bool value: false
    property bool compact: false

    signal changed(bool value)

    implicitWidth: row.implicitWidth
    implicitHeight: 28

    Row {
        id: row
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        CheckBox {
            id: box
            objectName: root.objectName + "Box"
            anchors.verticalCenter: parent.verticalCenter
            checked: root.value
            padding: 2
            Accessible.name: root.label
            onToggled: root.changed(box.checked)
        }
        Text {
            objectName: root.objectName + "Label"
            visible: !root.compact
            anchors.verticalCenter: parent.verticalCenter
            text: root.label
            textFormat: Text.PlainText
            font.pixelSize: Theme.fontSmall
            color: Theme.textPrimary
        }
    }
    TapHandler {
        onTapped: root.changed(!root.value)
    }
    HoverHandler {
        id: hover
    }
    ToolTip.visible: root.compact && hover.hovered
    ToolTip.text: root.label
}
