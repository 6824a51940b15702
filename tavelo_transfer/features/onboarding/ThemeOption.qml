import QtQuick
import Tavelo.Kit
import Tavelo.App
import Tavelo.Onboarding

// One theme card: a bordered card, selected with the primary border and tint, holding the glyph over the label.
AppCard {
    id: root

    property string label
    property string glyph
    signal chosen()

    outlined: true
    tappable: true
    implicitHeight: 112
    onTapped: root.chosen()
    activeFocusOnTab: true
    Keys.onSpacePressed: root.chosen()
    Keys.onReturnPressed: root.chosen()

    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.onPressAction: root.chosen()

    Column {
        anchors.centerIn: parent
        spacing: 10

        GlyphImage {
            anchors.horizontalCenter: parent.horizontalCenter
            name: root.glyph
            size: 28
            color: root.selected ? root.theme.primaryColor : root.theme.textSecondary
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.label
            textFormat: Text.PlainText
            font.pixelSize: Theme.fontBody
            font.weight: root.selected ? Font.DemiBold : Font.Normal
            color: root.theme.textPrimary
        }
    }
}
