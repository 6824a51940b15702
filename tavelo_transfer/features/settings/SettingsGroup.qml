import QtQuick
import Tavelo.Kit
import Tavelo.Settings

// One card of settings rows (the standard card on the surface tone, without inset), a divider between neighbouring
// rows that are shown.
Item {
    id: root

    property QtObject theme: Theme
    default property alias rows: column.data
    property var dividers: []

    function placeDividers() {
        const ys = []
        let first = true
        for (let i = 0; i < column.children.length; ++i) {
            const row = column.children[i]
            if (!row.visible || row.height <= 0)
                continue
            if (!first)
                ys.push(row.y)
            first = false
        }
        dividers = ys
    }

    width: parent ? parent.width : implicitWidth
    implicitHeight: column.height

    AppCard {
        anchors.fill: parent
        theme: root.theme
        padding: 0
        surface: AppCardSurface.Surface
        emphasis: AppCardEmphasis.Standard
    }
    Column {
        id: column
        width: root.width
        onPositioningComplete: root.placeDividers()
    }
    Repeater {
        model: root.dividers
        Rectangle {
            required property real modelData
            y: modelData
            width: root.width
            height: 1
            color: root.theme.dividerColor
        }
    }
}
