import QtQuick
import Tavelo.Kit

// The local listing's column heads, Name : Size : Modified as 3 : 1 : 2 (Size never under 64 px, taken from Name,
// as in FileRow); the active one bold in the primary text colour with an arrow (up ascending, down descending). A
// tap asks for that key.
Rectangle {
    id: root

    property string sortBy: "name"
    property bool ascending: true
    signal sortRequested(string key)

    implicitHeight: 28
    color: "transparent"

    Rectangle {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 1
        color: Theme.borderColor
    }
    Row {
        id: heads
        anchors { fill: parent; leftMargin: 12 + 16 + 8; rightMargin: 12 }
        readonly property real share: width / 6
        readonly property real sizeWidth: Math.max(share, 64)
        Repeater {
            model: [{ key: "name", label: "Name", parts: 3 }, { key: "size", label: "Size", parts: 1 },
                    { key: "date", label: "Modified", parts: 2 }]
            delegate: Item {
                id: head
                required property var modelData
                readonly property bool active: root.sortBy === modelData.key
                width: modelData.key === "size" ? heads.sizeWidth
                     : heads.share * modelData.parts - (modelData.key === "name" ? heads.sizeWidth - heads.share : 0)
                height: parent.height
                Text {
                    objectName: "sortHead_" + head.modelData.key
                    anchors.verticalCenter: parent.verticalCenter
                    text: head.modelData.label + (head.active ? (root.ascending ? " \u2191" : " \u2193") : "")
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.fontCaption
                    font.weight: head.active ? Font.Bold : Font.Normal
                    color: head.active ? Theme.textPrimary : Theme.textSecondary
                }
                TapHandler {
                    onTapped: root.sortRequested(head.modelData.key)
                }
                HoverHandler {
                    cursorShape: Qt.PointingHandCursor
                }
            }
        }
    }
}
