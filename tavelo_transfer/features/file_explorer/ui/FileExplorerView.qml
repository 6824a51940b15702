import QtQuick
import QtQuick.Controls
import Tavelo.Kit
import Tavelo.App
import Tavelo.Explorer

// The explorer page ("/explorer"): the holder's error across the top (with "Retry", which lists the local folder
// again), the local and the remote pane split by a draggable divider (the local share 0.2 to 0.8), and the
// operations below. It keeps only the divider's share and the drag under way; the rest is FileExplorerModel's.
Item {
    id: root

    property QtObject theme
    // The holders: the explorer's (fileExplorerProvider) and the ring's for the device list.
    property QtObject explorer: Providers.explorer
    property QtObject ring: Providers.ring
    readonly property alias model: explorerModel
    // The drag under way: "local" (a list of paths) or "remote" ({remotePath, name}); "" when none.
    property string dragKind: ""
    property var dragPayload: null
    readonly property alias dragChip: chip
    // The open menu and dialog (tests reach them).
    property QtObject dialog: null
    readonly property alias localMenu: localMenu
    readonly property alias remoteMenu: remoteMenu

    function beginDrag(kind, payload, entry, row, grabX, grabY) {
        dragKind = kind
        dragPayload = payload
        chip.name = entry.name
        chip.extension = entry.extension
        chip.isDir = entry.isDir
        chip.Drag.keys = [kind === "local" ? DragKeys.localPaths : DragKeys.remoteEntry]
        chip.paths = kind === "local" ? payload : []
        chip.Drag.hotSpot.x = Math.min(grabX, chip.width)
        chip.Drag.hotSpot.y = Math.min(grabY, chip.height)
        const at = row.mapToItem(root, grabX, grabY)
        chip.x = at.x - chip.Drag.hotSpot.x
        chip.y = at.y - chip.Drag.hotSpot.y
        chip.visible = true
        chip.Drag.active = true
    }
    function moveDrag(sceneX, sceneY) {
        if (!chip.Drag.active)
            return
        const at = root.mapFromItem(null, sceneX, sceneY)
        chip.x = at.x - chip.Drag.hotSpot.x
        chip.y = at.y - chip.Drag.hotSpot.y
    }
    function endDrag() {
        if (chip.Drag.active)
            chip.Drag.drop()
        chip.Drag.active = false
        chip.visible = false
        dragKind = ""
        dragPayload = null
    }

    function openLocalMenu(entry, item, x, y) {
        localMenu.entry = entry
        localMenu.entries = explorerModel.localMenu(entry.isDir)
        const at = item.mapToItem(root, x, y)
        localMenu.popup(root, at.x, at.y)
    }
    function openRemoteMenu(entry, item, x, y) {
        remoteMenu.entry = entry
        remoteMenu.entries = explorerModel.remoteMenu(entry.isDir)
        const at = item.mapToItem(root, x, y)
        remoteMenu.popup(root, at.x, at.y)
    }
    function copyPath(path) {
        Clipboard.setText(path)
        AppNotification.success(Providers.texts ? Providers.texts.explorerPathCopied : "Path copied to clipboard")
    }
    function openDialog(properties, onConfirmed) {
        dialog = dialogComponent.createObject(root, properties)
        dialog.confirmed.connect(onConfirmed)
        dialog.open()
    }
    function askNewFolder() {
        openDialog({ title: "New folder", withField: true, fieldLabel: "Folder name", actionText: "Create" },
                   (text) => explorerModel.createDirectory(text))
    }
    function askRename(entry) {
        const path = entry.path
        openDialog({ title: "Rename", withField: true, fieldLabel: "New name", fieldText: entry.name,
                     actionText: "Rename" }, (text) => explorerModel.renameLocal(path, text))
    }
    function askDelete(entry) {
        const path = entry.path
        openDialog({ title: "Delete", message: "Are you sure you want to delete \"" + entry.name + "\"?",
                     actionText: "Delete", danger: true }, () => explorerModel.deleteLocal(path))
    }

    FileExplorerModel {
        id: explorerModel
        notifier: root.explorer
        ring: root.ring
    }
    // Made each time its section is shown: the folders on show are listed again.
    Component.onCompleted: explorerModel.pageShown()

    Component {
        id: dialogComponent
        ExplorerDialog {
            parent: Overlay.overlay
            onClosed: destroy()
        }
    }

    // A row shown only when the entry's menu lists its value.
    component ExplorerMenuItem: ContextMenuRow {
        property string value
        required property var entries
        visible: entries.indexOf(value) >= 0
        enabled: visible
        height: visible ? 32 : 0
        objectName: "menu_" + value
    }

    Menu {
        id: localMenu
        objectName: "localMenu"
        property var entry: null
        property var entries: []
        width: 200
        ExplorerMenuItem { value: "open"; glyph: "folder_open"; text: "Open"; entries: localMenu.entries
            onTriggered: explorerModel.navigateLocal(localMenu.entry.path) }
        ExplorerMenuItem { value: "send"; glyph: "upload"; text: "Send to device"; entries: localMenu.entries
            onTriggered: explorerModel.uploadFiles([localMenu.entry.path]) }
        ExplorerMenuItem { value: "copy_path"; glyph: "copy"; text: "Copy path"; entries: localMenu.entries
            onTriggered: root.copyPath(localMenu.entry.path) }
        MenuSeparator {}
        ExplorerMenuItem { value: "rename"; glyph: "edit"; text: "Rename"; entries: localMenu.entries
            onTriggered: root.askRename(localMenu.entry) }
        ExplorerMenuItem { value: "delete"; glyph: "trash"; text: "Delete"; danger: true; entries: localMenu.entries
            onTriggered: root.askDelete(localMenu.entry) }
    }
    Menu {
        id: remoteMenu
        objectName: "remoteMenu"
        property var entry: null
        property var entries: []
        width: 200
        ExplorerMenuItem { value: "open"; glyph: "folder_open"; text: "Open"; entries: remoteMenu.entries
            onTriggered: explorerModel.navigateRemote(remoteMenu.entry.remotePath) }
        ExplorerMenuItem { value: "download"; glyph: "download"; text: "Download"; entries: remoteMenu.entries
            onTriggered: explorerModel.downloadFile(remoteMenu.entry.remotePath, explorerModel.localPath) }
        ExplorerMenuItem { value: "copy_path"; glyph: "copy"; text: "Copy path"; entries: remoteMenu.entries
            onTriggered: root.copyPath(remoteMenu.entry.remotePath) }
    }

    Rectangle {
        id: alert
        objectName: "errorAlert"
        visible: explorerModel.errorMessage !== ""
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: visible ? 12 : 0 }
        height: visible ? alertBody.implicitHeight + 20 : 0
        radius: Theme.borderRadiusSm
        color: Qt.rgba(Theme.statusWarning.r, Theme.statusWarning.g, Theme.statusWarning.b, 0.10)
        border.color: Qt.rgba(Theme.statusWarning.r, Theme.statusWarning.g, Theme.statusWarning.b, 0.35)
        AppAlert {
            id: alertBody
            anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 10 }
            tone: AppAlertTone.Warning
            message: explorerModel.errorMessage
            Button {
                objectName: "retryButton"
                flat: true
                text: "Retry"
                onClicked: explorerModel.refreshLocal()
            }
        }
    }

    Item {
        id: panes
        objectName: "panes"
        anchors { top: alert.bottom; topMargin: alert.visible ? 8 : 0; left: parent.left; right: parent.right
                  bottom: operations.top }
        // (available width - the 1 px line) x the share, which the model keeps within 0.2..0.8.
        readonly property real localWidth: Math.max(0, (width - 1) * explorerModel.share)

        LocalPanel {
            id: localPanel
            objectName: "localPanel"
            model: explorerModel
            page: root
            width: panes.localWidth
            height: parent.height
        }
        Rectangle {
            id: divider
            objectName: "divider"
            x: panes.localWidth
            width: 1
            height: parent.height
            color: Theme.borderColor
        }
        Item {
            id: handle
            objectName: "dividerHandle"
            x: panes.localWidth + 0.5 - explorerModel.handleWidth / 2
            width: explorerModel.handleWidth
            height: parent.height
            z: 2
            HoverHandler {
                cursorShape: Qt.SplitHCursor
            }
            // Measured in the scene: the handle moves with the pointer, so its own coordinates would not.
            DragHandler {
                id: handleDrag
                target: null
                yAxis.enabled: false
                cursorShape: Qt.SplitHCursor
                property real startShare: 0.5
                property real startX: 0
                onActiveChanged: if (active) {
                    startShare = explorerModel.share
                    startX = centroid.scenePressPosition.x
                }
                onCentroidChanged: if (active)
                    explorerModel.dragDividerFrom(startShare, centroid.scenePosition.x - startX, panes.width)
            }
        }
        RemotePanel {
            id: remotePanel
            objectName: "remotePanel"
            model: explorerModel
            page: root
            x: panes.localWidth + 1
            width: parent.width - x
            height: parent.height
        }
    }
    OperationsPanel {
        id: operations
        objectName: "operationsPanel"
        model: explorerModel
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: implicitHeight
    }

    FileDragChip {
        id: chip
        objectName: "dragChip"
        visible: false
        z: 100
    }
}
