import QtQuick
import QtQuick.Controls
import Tavelo.Kit
import Tavelo.App
import Tavelo.Explorer

// The local pane: toolbar (hidden files, new folder, refresh), breadcrumb, sort bar, the listing (a drop target
// for the file manager's files and for remote rows), and the status line.
Item {
    id: root

    required property FileExplorerModel model
    required property Item page
    readonly property bool dropHovering: drop.acceptable

    clip: true

    PageToolbar {
        id: toolbar
        width: parent.width
        title: "Local Files"
        ExplorerIconButton {
            objectName: "hiddenFilesButton"
            icon: root.model.showHiddenFiles ? "eye_off" : "eye"
            tooltip: root.model.hiddenFilesTooltip
            onTapped: root.model.toggleHiddenFiles()
        }
        ExplorerIconButton {
            objectName: "newFolderButton"
            icon: "folder_add"
            tooltip: "New folder"
            onTapped: root.page.askNewFolder()
        }
        ExplorerIconButton {
            objectName: "localRefreshButton"
            icon: "refresh"
            tooltip: "Refresh"
            onTapped: root.model.refreshLocal()
        }
    }
    FileBreadcrumbBar {
        id: crumbs
        objectName: "localCrumbs"
        anchors.top: toolbar.bottom
        width: parent.width
        rootPath: root.model.localRoot
        segments: root.model.localSegments
        rootIcon: "computer"
        canGoUp: true
        onNavigate: (path) => root.model.navigateLocal(path)
        onUp: root.model.navigateLocalUp()
    }
    SortBar {
        id: sortBar
        objectName: "sortBar"
        anchors.top: crumbs.bottom
        width: parent.width
        sortBy: root.model.sortBy
        ascending: root.model.sortAscending
        onSortRequested: (key) => root.model.setSortBy(key)
    }
    Item {
        id: area
        objectName: "localArea"
        anchors { top: sortBar.bottom; bottom: status.top; left: parent.left; right: parent.right }

        BusyIndicator {
            anchors.centerIn: parent
            running: root.model.isLoadingLocal
            visible: running
        }
        EmptyState {
            objectName: "localEmpty"
            anchors.fill: parent
            // Not while the warning says why the folder could not be read.
            visible: !root.model.isLoadingLocal && root.model.localEntries.count === 0 && root.model.errorMessage === ""
            icon: "folder_open"
            title: "Empty directory"
        }
        ListView {
            id: list
            objectName: "localList"
            anchors.fill: parent
            visible: !root.model.isLoadingLocal && root.model.localEntries.count > 0
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: root.model.localEntries
            ScrollBar.vertical: ScrollBar {}
            delegate: FileRow {
                id: row
                required property var model
                required property int index
                objectName: "localRow_" + model.name
                width: list.width
                name: model.name
                extension: model.extension
                isDir: model.isDir
                sizeText: model.sizeText
                timeText: model.timeText
                selected: root.model.selectedLocalPaths.indexOf(model.path) >= 0
                onTapped: {
                    if (root.model.tap("local:" + model.path) === "select")
                        root.model.selectLocal(model.path)
                    else if (model.isDir)
                        root.model.navigateLocal(model.path)
                }
                onSecondaryTapped: (x, y) => root.page.openLocalMenu(root.model.localEntries.get(index), row, x, y)
                onDragStarted: (gx, gy) => root.page.beginDrag("local", [model.path], root.model.localEntries.get(index), row, gx, gy)
                onDragMoved: (sx, sy) => root.page.moveDrag(sx, sy)
                onDragEnded: root.page.endDrag()
            }
        }
        DropArea {
            id: drop
            objectName: "localDrop"
            property bool acceptable: false
            anchors.fill: parent
            keys: [DragKeys.remoteEntry, "text/uri-list"]
            onEntered: (drag) => {
                acceptable = drag.source === root.page.dragChip ? root.page.dragKind === "remote" : drag.hasUrls
                drag.accepted = acceptable
            }
            onExited: acceptable = false
            onDropped: (drop) => {
                acceptable = false
                if (drop.source === root.page.dragChip) {
                    if (root.page.dragKind === "remote")
                        root.model.downloadFile(root.page.dragPayload.remotePath, root.model.localPath)
                } else if (drop.hasUrls) {
                    root.model.importFromOS(root.model.localPathsOf(drop.urls))
                    drop.acceptProposedAction()
                }
            }
        }
        Rectangle {
            objectName: "localDropFrame"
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
        itemsText: root.model.localItemsText
        selectedText: root.model.localSelectedText
    }
}
