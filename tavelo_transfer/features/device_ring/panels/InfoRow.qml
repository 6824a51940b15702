import QtQuick
import Tavelo.Kit
import Tavelo.RingPanels

// One label-and-value row of a panel: the label in secondary text in a column `labelWidth` wide (a label of several
// words wraps inside it), the value as selectable plain text in the rest of the row, in the fixed-pitch font when
// `mono`. Both 13 pixels with line height 1.45, aligned at their tops, 6 pixels of room above and below.
Item {
    id: root

    property string label
    property string value
    property real labelWidth: 90
    property bool mono: false

    implicitHeight: Math.max(labelText.implicitHeight, valueText.implicitHeight) + 12

    Text {
        id: labelText
        objectName: "infoLabel"
        y: 6
        width: root.labelWidth
        text: root.label
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 13
        lineHeight: 1.45
        color: Theme.textSecondary
    }
    SelectableText {
        id: valueText
        objectName: "infoValue"
        x: root.labelWidth
        y: 6
        width: Math.max(0, root.width - root.labelWidth)
        text: root.value
        wrapMode: TextEdit.WrapAnywhere
        takesFocus: false
        font.pixelSize: 13
        font.family: root.mono ? RingPanelViews.monoFamily : Qt.application.font.family
        color: Theme.textPrimary
    }
}
