import QtQuick
import Tavelo.Kit
import Tavelo.App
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
    // A code in groups of four joined by "-" (a fingerprint): its lines break only between groups.
    property bool grouped: false

    implicitHeight: Math.max(labelText.implicitHeight, valueText.implicitHeight) + 12

    Text {
        id: labelText
        objectName: "infoLabel"
        y: 6
        width: root.labelWidth
        text: root.label
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: Theme.fontBody
        lineHeight: 1.45
        color: Theme.textSecondary
    }
    GroupedCode {
        id: valueText
        objectName: "infoValue"
        x: root.labelWidth
        y: 6
        availableWidth: Math.max(0, root.width - root.labelWidth)
        groupLength: root.grouped ? 5 : 0
        text: root.value
        takesFocus: false
        font.pixelSize: Theme.fontBody
        font.family: root.mono ? RingPanelViews.monoFamily : Qt.application.font.family
        color: Theme.textPrimary
    }
}
