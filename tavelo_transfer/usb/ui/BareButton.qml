import QtQuick
import Tavelo.Kit

// A borderless text button with a hover highlight; disabled, without highlight, while `enabled` is false.
Rectangle {
    id: root

    property string text
    property color textColor: Theme.textPrimary
    property bool bold: false

    signal tapped()

    implicitWidth: label.implicitWidth + 12
    implicitHeight: 24
    radius: Theme.borderRadiusSm
    color: enabled && hover.hovered ? Theme.hoverOverlay : "transparent"

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (root.enabled) root.tapped()

    Text {
        id: label
        anchors.centerIn: parent
        text: root.text
        textFormat: Text.PlainText
        font.pixelSize: Theme.fontBody
        font.weight: root.bold ? Font.DemiBold : Font.Normal
        color: root.enabled ? root.textColor : Theme.textHint
    }
    HoverHandler {
        id: hover
        enabled: root.enabled
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        enabled: root.enabled
        onTapped: root.tapped()
    }
}
