import QtQuick
import Tavelo.Kit

// An inline alert: the tone's icon (or the given one) in the tone colour beside an optional title, the message
// and optional actions flowing in lines.
Row {
    id: root

    property QtObject theme: Theme
    property int tone: AppAlertTone.Info
    property string title
    property string message
    property string icon
    default property alias actions: actionFlow.data
    readonly property color toneColor: (theme.revision, theme.alertToneColor(tone))
    readonly property bool hasTitle: title !== ""

    spacing: 8

    Item {
        width: 14
        height: toneIcon.height + toneIcon.y

        ToneIcon {
            id: toneIcon
            objectName: "alertIcon"
            y: root.hasTitle ? 1 : 1.5
            tone: root.tone
            replacement: root.icon
            size: 14
            color: root.toneColor
        }
    }
    Column {
        width: root.width > 0 ? root.width - 22 : implicitWidth

        Text {
            objectName: "alertTitle"
            visible: root.hasTitle
            width: parent.width
            bottomPadding: 2
            text: root.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: root.theme.textPrimary
        }
        Text {
            objectName: "alertMessage"
            width: parent.width
            text: root.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 11
            lineHeight: 1.4
            color: root.theme.textSecondary
        }
        Item {
            visible: actionFlow.children.length > 0
            width: parent.width
            height: 6
        }
        Flow {
            id: actionFlow
            visible: children.length > 0
            width: parent.width
            spacing: 4
        }
    }
}
