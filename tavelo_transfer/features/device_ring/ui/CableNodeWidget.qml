import QtQuick
import Tavelo.Kit
import Tavelo.App

// A phone on the cable only: a box of 120 × 110 like a device node, an 80 × 80 area with a disc of 46 (washed
// and outlined in the primary text colour when selected), the cable glyph, and below the phone's name and state.
Item {
    id: root

    property string cableId
    property string name
    property string stateLabel
    property bool ready: false
    property bool selected: false

    signal tapped()

    width: 120
    height: 110

    Item {
        id: area
        x: 20
        width: 80
        height: 80
        Rectangle {
            objectName: "cableDisc"
            anchors.centerIn: parent
            width: 46
            height: 46
            radius: width / 2
            color: root.selected ? (Providers.tones ? Providers.tones.selectedWash : Theme.selectedOverlay)
                                 : (hover.hovered ? Theme.hoverOverlay : "transparent")
            border.width: root.selected ? 1.5 : 1.25
            border.color: root.selected ? Theme.textPrimary : (root.ready ? Theme.textPrimary : Theme.textSecondary)
            GlyphImage {
                anchors.centerIn: parent
                name: "cable"
                size: 18
                color: root.ready ? Theme.textPrimary : Theme.textSecondary
            }
        }
        HoverHandler {
            id: hover
            cursorShape: Qt.PointingHandCursor
        }
        TapHandler {
            onTapped: root.tapped()
        }
    }
    Rectangle {
        objectName: "cable-node-label"
        y: 80
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(120, labels.implicitWidth + 8)
        height: labels.implicitHeight + 2
        radius: Theme.borderRadiusSm
        color: Providers.tones ? Providers.tones.canvasTone : Theme.pageBackground
        Column {
            id: labels
            anchors.centerIn: parent
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, 112)
                text: ShownText.of(root.name)
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: Theme.fontSmall
                font.weight: root.selected ? Font.DemiBold : Font.Normal
                color: Theme.textPrimary
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.stateLabel
                textFormat: Text.PlainText
                font.pixelSize: Theme.fontCaption
                color: Theme.textSecondary
            }
        }
    }
}
