import QtQuick
import Tavelo.Kit
import Tavelo.Onboarding

// A full-width card: the title, the body under it (secondary text, or primary monospace text) and an optional
// trailing control on the right.
AppCard {
    id: root

    property string title
    property string body
    property bool monospace: false
    property alias trailing: trailingBox.data

    width: parent ? parent.width : implicitWidth
    height: Math.max(texts.height, trailingBox.childrenRect.height) + 2 * topBottomInset

    Column {
        id: texts
        width: parent.width - (trailingBox.children.length > 0 ? trailingBox.childrenRect.width + 12 : 0)
        spacing: 4

        Text {
            width: parent.width
            text: root.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Theme.fontBody
            font.weight: Font.DemiBold
            color: root.theme.textPrimary
        }
        Text {
            objectName: "infoTileBody"
            width: parent.width
            text: root.body
            textFormat: Text.PlainText
            wrapMode: root.monospace ? Text.WrapAnywhere : Text.Wrap
            font.pixelSize: Theme.fontSmall
            font.family: root.monospace ? "DejaVu Sans Mono" : Qt.application.font.family
            lineHeight: 1.3
            color: root.monospace ? root.theme.textPrimary : root.theme.textSecondary
        }
    }
    Item {
        id: trailingBox
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: childrenRect.width
        height: childrenRect.height
    }
}
