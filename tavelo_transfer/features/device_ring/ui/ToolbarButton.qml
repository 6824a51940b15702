import QtQuick
import QtQuick.Controls
import Tavelo.Kit
import Tavelo.App

// A toolbar button: a glyph with an optional text, outlined when it has one; the tooltip names it.
Rectangle {
    id: root

    property string glyph
    property string text
    property string tip
    property bool outlined: text !== ""

    signal clicked()

    implicitWidth: content.implicitWidth + (text !== "" ? 20 : 12)
    implicitHeight: 30
    radius: Theme.borderRadiusSm
    color: tap.pressed ? Theme.pressOverlay : (hover.hovered ? Theme.hoverOverlay : "transparent")
    border.width: outlined ? 1 : 0
    border.color: Theme.borderColorStrong
    Accessible.role: Accessible.Button
    Accessible.name: text !== "" ? text : tip

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 6
        GlyphImage {
            visible: root.glyph !== ""
            anchors.verticalCenter: parent.verticalCenter
            name: root.glyph
            size: 16
            color: Theme.iconColor
        }
        Text {
            visible: root.text !== ""
            anchors.verticalCenter: parent.verticalCenter
            text: root.text
            textFormat: Text.PlainText
            font.pixelSize: Theme.fontSmall
            font.weight: Font.Medium
            color: Theme.textPrimary
        }
    }
    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        id: tap
        onTapped: root.clicked()
    }
    ToolTip.visible: hover.hovered && root.tip !== ""
    ToolTip.text: root.tip
}
