import QtQuick
import Tavelo.Kit

// A titled section: the title in capitals, 8 px, then the content, stretched to the full width.
Column {
    id: root

    property QtObject theme: Theme
    property string title
    default property alias content: body.data

    spacing: 8

    Text {
        width: root.width
        text: root.title
        font.capitalization: Font.AllUppercase
        font.pixelSize: 11
        font.weight: Font.DemiBold
        font.letterSpacing: 0.5
        color: root.theme.textSecondary
        elide: Text.ElideRight
    }
    Item {
        id: body
        width: root.width
        implicitWidth: childrenRect.width
        height: childrenRect.height
    }
}
