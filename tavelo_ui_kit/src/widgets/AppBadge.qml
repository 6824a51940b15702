import QtQuick
import Tavelo.Kit

// A small label in capitals on a tinted background; tones other than Neutral lead with the tone's icon.
Rectangle {
    id: root

    property QtObject theme: Theme
    property string label
    property int tone: AppBadgeTone.Neutral
    property real fontSize: 10
    readonly property color foreground: (theme.revision, theme.badgeForeground(tone))

    implicitWidth: row.implicitWidth + 10
    implicitHeight: row.implicitHeight + 2
    radius: theme.borderRadiusXs
    color: (theme.revision, theme.badgeBackground(tone))

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 3

        ToneIcon {
            objectName: "badgeIcon"
            visible: root.tone !== AppBadgeTone.Neutral
            anchors.verticalCenter: parent.verticalCenter
            tone: root.tone - 1  // AppBadgeTone.Info..Error follow AppAlertTone.Info..Error
            size: root.fontSize + 1
            color: root.foreground
        }
        Text {
            objectName: "badgeLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: root.label.toUpperCase()
            font.pixelSize: root.fontSize
            font.weight: Font.DemiBold
            font.letterSpacing: 0.4
            color: root.foreground
        }
    }
}
