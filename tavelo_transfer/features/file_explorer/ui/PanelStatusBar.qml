import QtQuick
import Tavelo.Kit

// A pane's status line (11 px, figures of equal width): the item count, the selection count in the primary text
// colour, and optional text at the right in the monospace face.
Rectangle {
    id: root

    property string itemsText
    property string selectedText
    property string trailingText

    implicitHeight: 26
    color: "transparent"

    Rectangle {
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 1
        color: Theme.borderColor
    }
    Row {
        id: counts
        anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter }
        spacing: 10
        Text {
            objectName: "itemsText"
            text: root.itemsText
            textFormat: Text.PlainText
            font.pixelSize: Theme.fontCaption
            color: Theme.textSecondary
        }
        Text {
            objectName: "selectedText"
            visible: root.selectedText !== ""
            text: root.selectedText
            textFormat: Text.PlainText
            font.pixelSize: Theme.fontCaption
            color: Theme.textPrimary
        }
    }
    Text {
        objectName: "trailingText"
        anchors { left: counts.right; leftMargin: 12; right: parent.right; rightMargin: 12
                  verticalCenter: parent.verticalCenter }
        visible: root.trailingText !== ""
        horizontalAlignment: Text.AlignRight
        text: root.trailingText
        textFormat: Text.PlainText
        elide: Text.ElideLeft
        font.pixelSize: Theme.fontCaption
        font.family: "monospace"
        color: Theme.textSecondary
    }
}
