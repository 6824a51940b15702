import QtQuick
import Tavelo.App
import Tavelo.Kit as Kit

// Expanded: the mark, the product name and the collapse button, laid out at the full expanded width and clipped,
// so nothing reflows while the width animates. Collapsed: only the expand button, centred.
Item {
    id: root

    property bool expanded: true
    readonly property real expandedWidth: 236

    implicitHeight: 52
    clip: true

    Row {
        id: full
        objectName: "headerRow"
        visible: root.expanded
        width: root.expandedWidth
        height: parent.height
        leftPadding: 16
        rightPadding: 12
        spacing: 10
        TaveloMark {
            anchors.verticalCenter: parent.verticalCenter
            width: 22
            height: 22
            color: Kit.Theme.primaryColor
            Accessible.role: Accessible.Graphic
            Accessible.name: "Tavelo Transfer"
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: root.expandedWidth - 16 - 22 - 10 - 10 - collapse.width - 12
            text: "Tavelo Transfer"
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Kit.Theme.textPrimary
            font.pixelSize: Kit.Theme.fontBodyLarge
            font.weight: Font.DemiBold
        }
        CollapseButton {
            id: collapse
            anchors.verticalCenter: parent.verticalCenter
            expanded: true
        }
    }
    CollapseButton {
        anchors.centerIn: parent
        visible: !root.expanded
        expanded: false
    }
}
