import QtQuick
import Tavelo.App
import Tavelo.Kit as Kit

// The number of active transfers as a round pill: the count below 10, else "9+"; nothing below 1. A thin ring
// in the chrome tone separates it from the glyph below.
Rectangle {
    id: root

    property int count: 0
    property QtObject theme: Kit.Theme

    visible: count >= 1
    implicitHeight: 16
    implicitWidth: Math.max(implicitHeight, label.implicitWidth + 8)
    radius: height / 2
    color: theme.primaryColor
    border.width: 1.5
    border.color: Providers.tones.chromeTone

    Accessible.role: Accessible.StaticText
    Accessible.name: Providers.texts.transferBadgeInProgress(root.count)

    Text {
        id: label
        objectName: "badgeLabel"
        anchors.centerIn: parent
        text: Providers.nav.badgeLabel(root.count)
        color: root.theme.onPrimaryColor
        font.pixelSize: Kit.Theme.fontMicro
        font.weight: Font.DemiBold
        textFormat: Text.PlainText
    }
}
