import QtQuick
import QtQuick.Controls
import Tavelo.Kit
import Tavelo.Settings

// A section's scrolling body: its parts in a column as wide as the page but at most 760 px, at the top left.
Flickable {
    id: root

    property QtObject theme: Theme
    default property alias parts: column.data

    clip: true
    contentWidth: width
    contentHeight: column.height + 48
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    Column {
        id: column
        x: 24
        y: 24
        width: Math.max(0, Math.min(760, root.width - 48))
        spacing: 20
    }
}
