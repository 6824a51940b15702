import QtQuick
import QtQuick.Controls
import Tavelo.Kit
import Tavelo.App

// One row of a context menu: the glyph, the label and, when given, the key that does the same (as a hint on the
// right). A dangerous row (delete) is drawn in the danger colour.
//   Menu { ContextMenuRow { glyph: "edit"; text: texts.commonRename; shortcutLabel: "F2"; onTriggered: rename() } }
MenuItem {
    id: item

    property string glyph
    property string shortcutLabel
    property bool danger: false

    height: 32
    contentItem: Row {
        spacing: 10
        GlyphImage {
            anchors.verticalCenter: parent.verticalCenter
            name: item.glyph
            size: 14
            color: item.danger ? Theme.dangerColor : Theme.textSecondary
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            // A fixed column, so that the key hints of a menu line up.
            width: item.shortcutLabel !== "" ? 150 : implicitWidth
            text: item.text
            textFormat: Text.PlainText
            font.pixelSize: Theme.fontBody
            color: item.danger ? Theme.dangerColor : Theme.textPrimary
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            visible: item.shortcutLabel !== ""
            text: item.shortcutLabel
            textFormat: Text.PlainText
            font.pixelSize: Theme.fontCaption
            color: Theme.textHint
        }
    }
}
