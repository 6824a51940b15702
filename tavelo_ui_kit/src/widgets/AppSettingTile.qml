import QtQuick
import Tavelo.Kit

// A settings row: title and optional subtitle taking the free width, an optional trailing control 16 px to the
// right, and optional content 12 px below.
Item {
    id: root

    property QtObject theme: Theme
    property string title
    property string subtitle
    property alias trailing: trailingBox.data
    default property alias content: below.data
    readonly property bool hasTrailing: trailingBox.children.length > 0
    readonly property bool hasContent: below.children.length > 0

    implicitWidth: 32 + texts.implicitWidth + (hasTrailing ? 16 + trailingBox.childrenRect.width : 0)
    implicitHeight: 24 + column.height

    Column {
        id: column
        x: 16
        y: 12
        width: root.width - 32
        spacing: 12

        Item {
            width: column.width
            height: Math.max(texts.height, root.hasTrailing ? trailingBox.childrenRect.height : 0)

            Column {
                id: texts
                width: parent.width - (root.hasTrailing ? 16 + trailingBox.childrenRect.width : 0)
                spacing: 2

                Text {
                    width: parent.width
                    text: root.title
                    wrapMode: Text.Wrap
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: root.theme.textPrimary
                }
                Text {
                    width: parent.width
                    visible: root.subtitle !== ""
                    text: root.subtitle
                    wrapMode: Text.Wrap
                    font.pixelSize: 12
                    lineHeight: 1.45
                    color: root.theme.textSecondary
                }
            }
            Item {
                id: trailingBox
                anchors.right: parent.right
                width: childrenRect.width
                height: childrenRect.height
            }
        }
        Item {
            id: below
            visible: root.hasContent
            width: column.width
            height: childrenRect.height
        }
    }
}
