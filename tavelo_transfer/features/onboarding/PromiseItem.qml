import QtQuick
import Tavelo.Kit
import Tavelo.Onboarding

// One promise: a check and its text.
Row {
    property string text

    spacing: 6

    Text {
        text: "\u2713"
        font.pixelSize: Theme.fontSmall
        font.weight: Font.Bold
        color: Theme.statusSuccess
    }
    Text {
        text: parent.text
        textFormat: Text.PlainText
        font.pixelSize: Theme.fontSmall
        color: Theme.textPrimary
    }
}
