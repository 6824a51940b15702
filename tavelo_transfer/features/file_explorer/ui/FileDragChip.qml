import QtQuick
import Tavelo.Kit
import Tavelo.App

// The image under the pointer while a row is dragged: a raised card with the file type icon and the name.
Rectangle {
    id: root

    property string name
    property string extension
    property bool isDir: false
    // The local paths dragged (under the key DragKeys.localPaths); empty for a remote entry.
    property var paths: []

    width: Math.min(260, row.implicitWidth + 20)
    height: 32
    radius: Theme.borderRadiusSm
    color: Providers.tones ? Providers.tones.cardTone : Theme.surfaceColor
    border.color: Theme.borderColor
    border.width: 1

    KitShadow {
        anchors.fill: parent
        z: -1
        offsetY: 2
        blur: 8
        radius: root.radius
    }
    Row {
        id: row
        anchors { left: parent.left; leftMargin: 10; verticalCenter: parent.verticalCenter }
        spacing: 8
        FileTypeIcon {
            anchors.verticalCenter: parent.verticalCenter
            extension: root.extension
            isDirectory: root.isDir
            size: 16
            color: Theme.textSecondary
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, 210)
            text: ShownText.of(root.name)
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: Theme.fontBody
            color: Theme.textPrimary
        }
    }
}
