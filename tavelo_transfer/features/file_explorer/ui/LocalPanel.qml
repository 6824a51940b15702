import QtQuick
import QtQuick.Controls
import Tavelo.App
import Tavelo.Explorer

// The local pane: toolbar (hidden files, new folder, refresh), breadcrumb, sort bar, the listing (a drop target
// for the file manager's files and for remote rows), and the status line.
ExplorerPane {
    id: root

    side: "local"
    title: "Local Files"
    entries: root.model.localEntries
    listShown: !root.model.isLoadingLocal && root.model.localEntries.count > 0
    selectedKeys: root.model.selectedLocalPaths
    keyRole: "path"
    dropKeys: [DragKeys.remoteEntry, "text/uri-list"]
    itemsText: root.model.localItemsText
    selectedText: root.model.localSelectedText

    onRowTapped: (entry) => {
        if (root.model.tap("local:" + entry.path) === "select")
            root.model.selectLocal(entry.path)
        else if (entry.isDir)
            root.model.navigateLocal(entry.path)
    }
    onRowMenuRequested: (index, row, x, y) => root.page.openLocalMenu(root.model.localEntries.get(index), row, x, y)
    onRowDragStarted: (entry, index, row, gx, gy) => root.page.beginDrag("local", [entry.path],
        root.model.localEntries.get(index), row, gx, gy)
    onDragEntered: (drag) => {
        drag.accepted = drag.source === root.page.dragChip ? root.page.dragKind === "remote" : drag.hasUrls
    }
    onDropped: (drop) => {
        if (drop.source === root.page.dragChip) {
            if (root.page.dragKind === "remote")
                root.model.downloadFile(root.page.dragPayload.remotePath, root.model.localPath)
        } else if (drop.hasUrls) {
            root.model.importFromOS(root.model.localPathsOf(drop.urls))
            drop.acceptProposedAction()
        }
    }

    actions: [
        ExplorerIconButton {
            objectName: "hiddenFilesButton"
            icon: root.model.showHiddenFiles ? "eye_off" : "eye"
            tooltip: root.model.hiddenFilesTooltip
            onTapped: root.model.toggleHiddenFiles()
        },
        ExplorerIconButton {
            objectName: "newFolderButton"
            icon: "folder_add"
            tooltip: "New folder"
            onTapped: root.page.askNewFolder()
        },
        ExplorerIconButton {
            objectName: "localRefreshButton"
            icon: "refresh"
            tooltip: "Refresh"
            onTapped: root.model.refreshLocal()
        }
    ]
    header: [
        FileBreadcrumbBar {
            objectName: "localCrumbs"
            width: root.width
            rootPath: root.model.localRoot
            segments: root.model.localSegments
            rootIcon: "computer"
            canGoUp: true
            onNavigate: (path) => root.model.navigateLocal(path)
            onUp: root.model.navigateLocalUp()
        },
        SortBar {
            objectName: "sortBar"
            width: root.width
            sortBy: root.model.sortBy
            ascending: root.model.sortAscending
            onSortRequested: (key) => root.model.setSortBy(key)
        }
    ]
    placeholders: [
        BusyIndicator {
            anchors.centerIn: parent
            running: root.model.isLoadingLocal
            visible: running
        },
        EmptyState {
            objectName: "localEmpty"
            anchors.fill: parent
            // Not while the warning says why the folder could not be read.
            visible: !root.model.isLoadingLocal && root.model.localEntries.count === 0 && root.model.errorMessage === ""
            icon: "folder_open"
            title: "Empty directory"
        }
    ]
}
