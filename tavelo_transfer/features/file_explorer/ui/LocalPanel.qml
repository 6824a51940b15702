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
            visible: !root.model.isLoadingLocal && root.model.localEntries.length === 0 && root.model.errorMessage === ""
            icon: "folder_open"
            title: "Empty directory"
        }
        ListView {
            id: list
            objectName: "localList"
            anchors.fill: parent
            visible: !root.model.isLoadingLocal && root.model.localEntries.length > 0
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: root.model.localEntries
            ScrollBar.vertical: ScrollBar {}
            delegate: FileRow {
                id: row
                required property var modelData
                required property int index
                objectName: "localRow_" + modelData.name
                width: list.width
                name: modelData.name
                extension: modelData.extension
                isDir: modelData.isDir
                sizeText: modelData.sizeText
                timeText: modelData.timeText
                selected: root.model.selectedLocalPaths.indexOf(modelData.path) >= 0
                onTapped: {
                    if (root.model.tap("local:" + modelData.path) === "select")
                        root.model.selectLocal(modelData.path)
                    else if (modelData.isDir)
                        root.model.navigateLocal(modelData.path)
                }
                onSecondaryTapped: (x, y) => root.page.openLocalMenu(modelData, row, x, y)
                onDragStarted: (gx, gy) => root.page.beginDrag("local", [modelData.path], modelData, row, gx, gy)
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
