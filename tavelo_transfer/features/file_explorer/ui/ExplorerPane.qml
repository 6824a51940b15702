import QtQuick
import QtQuick.Controls
import Tavelo.Kit
import Tavelo.App
import Tavelo.Explorer

// One pane of the explorer, local or remote: the toolbar with the pane's buttons, its header lines (breadcrumb,
// sort bar, device line), the listing of `entries` as file rows over the pane's placeholders (spinner, empty
// states), the drop target with its frame, and the status line. What a row's tap, menu and drag and a drop do is
// the side's: the signals below. A drag over the listing is refused unless the side accepts it in dragEntered.
Item {
    id: pane

    required property FileExplorerModel model
    required property Item page
    // "local" or "remote": the prefix of the object names and the rows' look.
    property string side
    property alias title: toolbar.title
    property alias actions: toolbar.actions
    property alias header: headerColumn.data
    property alias placeholders: placeholderLayer.data
    property alias entries: list.model
    property alias listShown: list.visible
    // The selected rows' values of `keyRole`.
    property var selectedKeys: []
    property string keyRole: "path"
    property alias dropKeys: drop.keys
    property alias itemsText: status.itemsText
    property alias selectedText: status.selectedText
    property alias trailingText: status.trailingText
    readonly property bool dropHovering: drop.acceptable

    // `entry` is the row's model (its roles), valid while the signal is handled.
    signal rowTapped(var entry)
    signal rowDownloadTapped(var entry)
    signal rowMenuRequested(int index, Item row, real x, real y)
    signal rowDragStarted(var entry, int index, Item row, real grabX, real grabY)
    // The side sets drag.accepted when the listing takes this drag.
    signal dragEntered(var drag)
    signal dropped(var drop)

    clip: true

    PageToolbar {
        id: toolbar
        width: parent.width
    }
    Column {
        id: headerColumn
        anchors.top: toolbar.bottom
        width: parent.width
    }
    Item {
        id: area
        objectName: pane.side + "Area"
        anchors { top: headerColumn.bottom; bottom: status.top; left: parent.left; right: parent.right }

        Item {
            id: placeholderLayer
            anchors.fill: parent
        }
        ListView {
            id: list
            objectName: pane.side + "List"
            anchors.fill: parent
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            delegate: FileRow {
                id: row
                required property var model
                required property int index
                objectName: pane.side + "Row_" + model.name
                width: list.width
                remote: pane.side === "remote"
                name: model.name
                extension: model.extension
                isDir: model.isDir
                sizeText: model.sizeText
                timeText: model.timeText
                selected: pane.selectedKeys.indexOf(model[pane.keyRole]) >= 0
                onTapped: pane.rowTapped(model)
                onDownloadTapped: pane.rowDownloadTapped(model)
                onSecondaryTapped: (x, y) => pane.rowMenuRequested(index, row, x, y)
                onDragStarted: (gx, gy) => pane.rowDragStarted(model, index, row, gx, gy)
                onDragMoved: (sx, sy) => pane.page.moveDrag(sx, sy)
                onDragEnded: pane.page.endDrag()
            }
        }
        DropArea {
            id: drop
            objectName: pane.side + "Drop"
            property bool acceptable: false
            anchors.fill: parent
            onEntered: (drag) => {
                drag.accepted = false
                pane.dragEntered(drag)
                acceptable = drag.accepted
            }
            onExited: acceptable = false
            onDropped: (drop) => {
                acceptable = false
                pane.dropped(drop)
            }
        }
        Rectangle {
            objectName: pane.side + "DropFrame"
            anchors.fill: parent
            visible: drop.acceptable
            color: "transparent"
            border.width: 2
            border.color: Theme.primaryColor
        }
    }
    PanelStatusBar {
        id: status
        anchors.bottom: parent.bottom
        width: parent.width
    }
}
