import QtQuick
import Tavelo.Kit as Kit
import Tavelo.App
import Tavelo.Clipboard

// One clipboard entry or text: the origin and how long ago on the first line, under it the preview of the content
// in at most three lines. The whole row is clickable. Contents and names are plain text.
Rectangle {
    id: root

    property string origin
    property date time
    property string content

    signal tapped()

    implicitHeight: column.implicitHeight + 20
    color: hover.hovered ? Kit.Theme.hoverOverlay : "transparent"

    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        onTapped: root.tapped()
    }

    Column {
        id: column
        x: 20
        y: 10
        width: root.width - 40
        spacing: 4

        Item {
            width: parent.width
            height: originText.implicitHeight
            Text {
                id: originText
                objectName: "entryOrigin"
                width: parent.width - ago.implicitWidth - 12
                text: root.origin
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: Kit.Theme.fontSmall
                font.weight: Font.Medium
                color: Kit.Theme.textSecondary
            }
            Text {
                id: ago
                anchors.right: parent.right
                text: (Providers.texts.language, FormatUtils.formatTimeAgo(root.time))
                textFormat: Text.PlainText
                font.pixelSize: Kit.Theme.fontCaption
                color: Kit.Theme.textHint
            }
        }
        Text {
            objectName: "entryPreview"
            width: parent.width
            text: ClipboardViews.preview(root.content)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            font.pixelSize: Kit.Theme.fontBody
            color: Kit.Theme.textPrimary
        }
    }
}
