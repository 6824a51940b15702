import QtQuick
import QtQuick.Controls

// A button of the kit's look (filled when highlighted, a text button when flat) for the full width of a panel, its
// text centred; `textColor`, when set, replaces the colour of its kind.
Button {
    id: control

    property var textColor: undefined

    contentItem: Text {
        text: control.text
        textFormat: Text.PlainText
        font: control.font
        color: control.textColor !== undefined ? control.textColor : control.icon.color
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
}
