import QtQuick
import Tavelo.Kit
import Tavelo.App
import Tavelo.Settings

// One entry of the settings sub-navigation: glyph and label, the selected wash when selected, the hover overlay when
// hovered, a 1.5-px border in the primary colour while it has the keyboard focus. Enter or Space (key-down, not a
// repeat) activates it; every other key event goes on.
Rectangle {
    id: root

    property QtObject theme: Theme
    property string glyph
    property string label
    property bool selected: false
    readonly property bool hovered: hover.hovered
    readonly property color foreground: selected || hovered ? theme.textPrimary : theme.textSecondary

    signal activated()

    implicitHeight: 36
    radius: theme.borderRadiusSm
    color: selected ? Providers.tones.selectedWash : (hovered ? theme.hoverOverlay : "transparent")
    border.width: activeFocus ? 1.5 : 0
    border.color: theme.primaryColor
    activeFocusOnTab: true

    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.selectable: true
    Accessible.selected: selected
    Accessible.onPressAction: root.activated()

    Keys.onPressed: (event) => {
        const activating = event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space
        if (activating && !event.isAutoRepeat) {
            event.accepted = true
            root.activated()
        } else {
            event.accepted = false
        }
    }

    Row {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10

        GlyphImage {
            id: icon
            anchors.verticalCenter: parent.verticalCenter
            name: root.glyph
            size: 16
            color: root.foreground
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - icon.width - parent.spacing
            text: root.label
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: Theme.fontBody
            font.weight: root.selected ? Font.DemiBold : Font.Normal
            color: root.foreground
        }
    }
    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        onTapped: root.activated()
    }
}
