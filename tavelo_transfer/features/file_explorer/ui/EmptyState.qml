import QtQuick
import QtQuick.Controls
import Tavelo.Kit
import Tavelo.App

// A centred empty view: a 32-pixel icon, a bold title, an optional message and an optional button; it scrolls
// when space is short.
Flickable {
    id: root

    property string icon: "folder"
    property string title
    property string message
    property string buttonText
    property string buttonIcon
    signal buttonTapped()

    contentWidth: width
    contentHeight: Math.max(height, column.implicitHeight + 32)
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    Column {
        id: column
        width: Math.min(root.width - 32, 360)
        anchors.horizontalCenter: parent.horizontalCenter
        y: Math.max(16, (root.height - implicitHeight) / 2)
        spacing: 8

        GlyphImage {
            anchors.horizontalCenter: parent.horizontalCenter
            name: root.icon
            size: 32
            color: Theme.textHint
        }
        Text {
            objectName: "emptyTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Theme.fontBody
            font.weight: Font.DemiBold
            color: Theme.textPrimary
        }
        Text {
            objectName: "emptyMessage"
            visible: root.message !== ""
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Theme.fontSmall
            lineHeight: 1.45
            color: Theme.textSecondary
        }
        Button {
            objectName: "emptyButton"
            visible: root.buttonText !== ""
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.buttonText
            icon.source: root.buttonIcon === "" ? "" : "image://tinted/" + root.buttonIcon + "/"
                                                       + String(Theme.textPrimary).substring(1)
            onClicked: root.buttonTapped()
        }
    }
}
