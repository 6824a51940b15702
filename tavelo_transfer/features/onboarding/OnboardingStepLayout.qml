import QtQuick
import QtQuick.Controls
import Tavelo.Kit
import Tavelo.App
import Tavelo.Onboarding

// A step: a centred, scrolling column of the brand mark (when shown), the title, the subtitle, the content (at most
// `maxWidth` wide) and the action buttons in a centred row.
Flickable {
    id: root

    property bool showMark: false
    property string title
    property string subtitle
    property real maxWidth: 520
    default property alias content: contentColumn.data
    property alias actions: actionRow.data
    readonly property real columnWidth: Math.max(0, Math.min(maxWidth, width - 48))

    clip: true
    contentWidth: width
    contentHeight: column.height + 32
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    Column {
        id: column
        anchors.horizontalCenter: parent.horizontalCenter
        y: 8
        width: root.columnWidth
        spacing: 16

        TaveloMark {
            visible: root.showMark
            anchors.horizontalCenter: parent.horizontalCenter
            width: 64
            height: 64
            color: Theme.primaryColor
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Theme.fontDisplay
            font.weight: Font.DemiBold
            color: Theme.textPrimary
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.subtitle
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Theme.fontBody
            lineHeight: 1.3
            color: Theme.textSecondary
        }
        Column {
            id: contentColumn
            visible: children.length > 0
            width: parent.width
            spacing: 12
        }
        Item {
            width: parent.width
            height: actionRow.height + 8

            Row {
                id: actionRow
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                spacing: 12
            }
        }
    }
}
