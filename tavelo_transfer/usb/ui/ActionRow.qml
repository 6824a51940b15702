import QtQuick
import Tavelo.Kit
import Tavelo.App

// One action of the details panel: a row 30 high with a glyph and a label, highlighted under the pointer; `danger`
// draws both in red.
Rectangle {
    id: root

    property string icon
    property string label
    property bool danger: false
    readonly property color tint: danger ? Theme.dangerColor : Theme.textPrimary

    signal tapped()

    implicitWidth: 200
    height: 30
    radius: Theme.borderRadiusSm
    color: hover.hovered ? Theme.hoverOverlay : "transparent"

    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: root.tapped()

    GlyphImage {
        id: glyph
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        name: root.icon
        size: 14
        color: root.danger ? root.tint : Theme.iconColor
    }
    Text {
        anchors.left: glyph.right
        anchors.leftMargin: 10
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: root.label
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: Theme.fontBody
        color: root.tint
    }
    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        onTapped: root.tapped()
    }
}
