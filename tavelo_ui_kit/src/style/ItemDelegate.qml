import QtQuick
import QtQuick.Templates as T
import Tavelo.Kit

// List rows of the kit's look: primary text at body size, the hover and press overlays, the selected-row fill when
// highlighted; no splash.
T.ItemDelegate {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    padding: 8
    horizontalPadding: 12
    spacing: 8
    hoverEnabled: true
    font.pixelSize: ControlTheme.bodySize

    contentItem: Text {
        text: control.text
        font: control.font
        color: control.enabled ? Theme.textPrimary : Theme.textHint
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        implicitHeight: 36
        radius: Theme.borderRadiusSm
        color: control.down ? Theme.pressOverlay
             : control.highlighted ? ControlTheme.rowSelectedFill
             : control.hovered ? Theme.hoverOverlay : "transparent"
    }
}
