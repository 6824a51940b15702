import QtQuick
import Tavelo.Kit
import Tavelo.App

// This computer in the middle of the ring: a disc of 52 with the laptop glyph (outlined while its panel is open),
// its name, "This device" and, on an empty ring, the empty-state message with its hint. The item's (0, 0) is the
// disc's centre.
Item {
    id: root

    property string name
    property bool selected: false
    property string emptyText
    readonly property AppTexts t: Providers.texts

    signal tapped()

    Rectangle {
        objectName: "localDisc"
        x: -26
        y: -26
        width: 52
        height: 52
        radius: width / 2
        color: Providers.tones ? Providers.tones.cardTone : Theme.surfaceColor
        border.width: root.selected ? 1.5 : 0
        border.color: Theme.textPrimary
        GlyphImage {
            anchors.centerIn: parent
            name: "device_laptop"
            size: 22
            color: Theme.textPrimary
        }
        HoverHandler {
            cursorShape: Qt.PointingHandCursor
        }
        TapHandler {
            onTapped: root.tapped()
        }
    }
    Column {
        objectName: "localLabels"
        x: -(52 + 2 * 140) / 2
        y: 26 + 6
        width: 52 + 2 * 140
        spacing: 2
        Text {
            objectName: "localName"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.name
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: Theme.fontBody
            font.weight: Font.DemiBold
            color: Theme.textPrimary
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.t ? (root.t.language, root.t.deviceRingThisDevice) : "This device"
            textFormat: Text.PlainText
            font.pixelSize: Theme.fontCaption
            color: Theme.textSecondary
        }
        Item {
            width: 1
            height: 10
            visible: root.emptyText !== ""
        }
        Text {
            objectName: "emptyTitle"
            visible: root.emptyText !== ""
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.emptyText
            textFormat: Text.PlainText
            font.pixelSize: Theme.fontBody
            font.weight: Font.Medium
            color: Theme.textPrimary
        }
        Text {
            objectName: "emptyHint"
            visible: root.emptyText !== ""
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.t ? (root.t.language, root.t.deviceRingNoDevicesHint) : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Theme.fontSmall
            color: Theme.textSecondary
        }
    }
}
