import QtQuick
import QtQuick.Controls
import Tavelo.Kit
import Tavelo.App

// The details panel's close button: 28 × 28 with a close glyph, the tooltip "Close", announced as "Close the details
// panel".
Rectangle {
    id: root

    property AppTexts texts: Providers.texts

    signal tapped()

    width: 28
    height: 28
    radius: Theme.borderRadiusSm
    color: hover.hovered ? Theme.hoverOverlay : "transparent"

    Accessible.role: Accessible.Button
    Accessible.name: root.texts ? root.texts.usbCloseDetails : ""
    Accessible.onPressAction: root.tapped()

    GlyphImage {
        anchors.centerIn: parent
        name: "close"
        size: 14
        color: hover.hovered ? Theme.textPrimary : Theme.iconColor
    }
    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        onTapped: root.tapped()
    }
    ToolTip.visible: hover.hovered
    ToolTip.text: root.texts ? root.texts.commonClose : ""
}
