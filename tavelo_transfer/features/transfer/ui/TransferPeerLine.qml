import QtQuick
import Tavelo.Kit as Kit
import Tavelo.App

// The direction glyph and "Received · <peer>…" / "Sent · <peer>…" in one line; peer names are plain text.
Row {
    id: root

    property string direction: "send"
    property string text

    spacing: 4

    GlyphImage {
        anchors.verticalCenter: parent.verticalCenter
        name: root.direction === "receive" ? "arrow_down" : "arrow_up"
        size: 12
        color: Kit.Theme.textSecondary
    }
    Text {
        objectName: "peerLine"
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, root.width - 16)
        text: (root.direction === "receive" ? "Received" : "Sent") + " · " + root.text
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        font.pixelSize: Kit.Theme.fontSmall
        color: Kit.Theme.textSecondary
    }
}
