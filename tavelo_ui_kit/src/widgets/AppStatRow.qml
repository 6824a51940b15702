import QtQuick
import Tavelo.Kit

// Statistics side by side, flowing in lines; neighbouring cells are parted by 10 px, a 1 x 28 divider and 10 px.
Flow {
    id: root

    property QtObject theme: Theme
    property list<QtObject> stats
    property int size: AppStatSize.Compact

    spacing: 12

    Repeater {
        model: root.stats.length

        Item {
            id: cell

            required property int index
            readonly property QtObject modelData: root.stats[index]
            readonly property real lead: index > 0 ? 9 : 0  // with the flow's 12 px: 10 + divider + 10

            implicitWidth: lead + texts.implicitWidth
            implicitHeight: Math.max(28, texts.implicitHeight)

            Rectangle {
                objectName: "statDivider"
                visible: cell.index > 0 && cell.x > 0
                x: -2
                anchors.verticalCenter: parent.verticalCenter
                width: 1
                height: 28
                color: root.theme.borderColor
            }
            Column {
                id: texts
                x: cell.lead
                anchors.verticalCenter: parent.verticalCenter
                spacing: 3

                Text {
                    text: cell.modelData.label
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    font.letterSpacing: 0.4
                    lineHeight: 1.2
                    color: root.theme.textSecondary
                }
                Text {
                    text: cell.modelData.value
                    textFormat: Text.PlainText
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                    font.letterSpacing: -0.2
                    lineHeight: 1.2
                    color: root.theme.textPrimary
                }
            }
        }
    }
}
