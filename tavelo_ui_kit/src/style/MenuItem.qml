import QtQuick
import QtQuick.Templates as T
import Tavelo.Kit

// A menu entry: primary text at body size, the hover overlay while highlighted, a check mark when checkable.
T.MenuItem {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    leftPadding: 10 + (checkable ? 18 : 0)
    rightPadding: 10
    topPadding: 5
    bottomPadding: 5
    hoverEnabled: true
    font.pixelSize: ControlTheme.bodySize

    indicator: Text {
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        visible: control.checked
        text: "\u2713"
        font.pixelSize: 12
        color: Theme.primaryColor
    }
    arrow: Text {
        x: control.width - width - 8
        anchors.verticalCenter: parent.verticalCenter
        visible: control.subMenu
        text: "\u203A"
        font.pixelSize: 14
        color: Theme.textSecondary
    }
    contentItem: Text {
        text: control.text
        font: control.font
        color: control.enabled ? Theme.textPrimary : Theme.textHint
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        implicitWidth: 160
        implicitHeight: ControlTheme.menuButtonMinHeight
        radius: Theme.borderRadiusSm
        color: control.down ? Theme.pressOverlay : control.highlighted ? Theme.hoverOverlay : "transparent"
    }
}
