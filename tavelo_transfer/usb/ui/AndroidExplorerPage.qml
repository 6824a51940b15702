import QtQuick
import QtQuick.Controls
import Tavelo.Kit
import Tavelo.App
import Tavelo.Usb

// The full-screen file browser of one phone's shared storage: toolbar, breadcrumb, folder tree, the folder as a list
// or a grid, the details panel and a status bar. Every rule lives in AndroidExplorerController; this view draws it
// and asks for names and confirmations.
//
//   AndroidExplorerPage { serial: "R5CT"; name: "Pixel 7"; closable: true; onClosed: popup.close() }
FocusScope {
    id: root

    property string serial
    property string name
    // A close button, when a page lies below this one.
    property bool closable: false
    property string language: Providers.texts ? Providers.texts.language : "en"
    // The folder copies go into: the App's download folder setting (blank: the platform's Downloads).
    property string downloadSetting: Providers.settings ? Providers.settings.downloadDir : ""
    property bool gridView: false
    property bool treeOpen: true
    readonly property alias controller: explorer
    readonly property AppTexts texts: explorer.texts
    // The dialogs open now (tests answer them).
    property QtObject nameDialog: null
    property QtObject confirmDialog: null

    signal closed()

    function entryAt(index) { return index >= 0 && index < explorer.entries.count ? explorer.entries.get(index).entry : null }

    // The dialogs and the menu hold the entry they name, not its row: a listing that lands while they are open
    // cannot turn them onto another entry.
    function askRename(entry) {
        if (!entry)
            return
        nameDialog = nameDialogComponent.createObject(root, {
            texts: texts, title: texts.commonRename, label: texts.usbNewName, initial: entry.name, action: texts.commonRename,
            done: (result) => { if (result !== null && result !== "" && result !== entry.name) explorer.rename(entry, result) }
        })
        nameDialog.open()
    }
    function askNewFolder() {
        nameDialog = nameDialogComponent.createObject(root, {
            texts: texts, title: texts.usbNewFolder, label: texts.usbFolderName, initial: texts.usbNewFolder,
            action: texts.commonCreate,
            done: (result) => { if (result !== null && result !== "") explorer.createFolder(result) }
        })
        nameDialog.open()
    }
    function askDelete(entry) {
        if (!entry)
            return
        confirmDialog = Dialogs.showConfirmDialog(root, texts.usbDeleteTitle,
            entry.isDirectory ? texts.usbDeleteFolderMessage(entry.name) : texts.usbDeleteFileMessage(entry.name),
            texts.commonDelete, (confirmed) => { if (confirmed) explorer.remove(entry) })
    }
    function showMenu(index, item, x, y) {
        if (!explorer.stampMenu())
            return
        explorer.selectForMenu(index)
        body.forceActiveFocus()
        menu.entry = entryAt(index)
        const at = item.mapToItem(root, x, y)
        menu.popup(root, at.x, at.y)
    }

    focus: true

    AndroidExplorerController {
        id: explorer
        serial: root.serial
        name: root.name
        language: root.language
        downloadSetting: root.downloadSetting
        onRenameRequested: (entry) => root.askRename(entry)
        onDeleteRequested: (entry) => root.askDelete(entry)
        onNewFolderRequested: root.askNewFolder()
    }
    // Tests give the controller its file system before starting it.
    property bool autoStart: true
    Component.onCompleted: if (autoStart) explorer.start()

    Component {
        id: nameDialogComponent
        NameDialog {
            onClosed: destroy()
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.pageBackground
    }

    PageToolbar {
        id: toolbar
        objectName: "explorerToolbar"
        anchors.left: parent.left
        anchors.right: parent.right
        title: root.texts.usbAndroidExplorer
        subtitle: root.name
        closable: root.closable
        closeTooltip: root.texts.usbCloseExplorer
        onClose: root.closed()

        BareIconButton {
            objectName: "treeButton"
            icon: root.treeOpen ? "sidebar_collapse" : "sidebar_expand"
            tooltip: root.treeOpen ? root.texts.usbHideTree : root.texts.usbShowTree
            active: root.treeOpen
            onTapped: root.treeOpen = !root.treeOpen
        }
        BareIconButton {
            objectName: "detailsButton"
            icon: "info"
            tooltip: explorer.detailsOpen ? root.texts.usbHideDetails : root.texts.usbShowDetails
            active: explorer.detailsOpen
            onTapped: explorer.setDetailsOpen(!explorer.detailsOpen)
        }
        BareIconButton {
            objectName: "listButton"
            icon: "view_list"
            tooltip: root.texts.usbListView
            active: !root.gridView
            onTapped: root.gridView = false
        }
        BareIconButton {
            objectName: "gridButton"
            icon: "view_grid"
            tooltip: root.texts.usbGridView
            active: root.gridView
            onTapped: root.gridView = true
        }
        BareIconButton {
            objectName: "newFolderButton"
            icon: "folder"
            tooltip: root.texts.usbNewFolder
            enabled: !explorer.loading
            onTapped: root.askNewFolder()
        }
        BareIconButton {
            objectName: "refreshButton"
            icon: "refresh"
            tooltip: root.texts.commonRefresh
            enabled: !explorer.loading
            onTapped: explorer.refresh()
        }
    }

    // Breadcrumb
    Rectangle {
        id: crumbBar
        anchors.top: toolbar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        height: 40
        color: "transparent"

        BareIconButton {
            id: parentButton
            objectName: "parentButton"
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            icon: "arrow_up"
            tooltip: root.texts.usbParentFolder
            enabled: !explorer.atRoot
            onTapped: explorer.goUp()
        }
        ListView {
            id: crumbs
            objectName: "crumbs"
            anchors.left: parentButton.right
            anchors.leftMargin: 8
            anchors.right: parent.right
            anchors.rightMargin: 8
            height: parent.height
            orientation: ListView.Horizontal
            clip: true
            interactive: contentWidth > width
            model: explorer.crumbs
            onCountChanged: positionViewAtEnd()
            onWidthChanged: positionViewAtEnd()
            delegate: Row {
                required property var model
                required property int index
                readonly property bool last: index === crumbs.count - 1
                height: crumbs.height
                spacing: 2
                GlyphImage {
                    visible: index > 0
                    anchors.verticalCenter: parent.verticalCenter
                    name: "chevron_right"
                    size: 12
                    color: Theme.textHint
                }
                BareButton {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: !last
                    text: ShownText.of(model.name)
                    textColor: Theme.textSecondary
                    onTapped: explorer.openFolder(model.path)
                }
                // The folder shown: not a link.
                Text {
                    objectName: "currentCrumb"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: last
                    leftPadding: 8
                    rightPadding: 8
                    text: ShownText.of(model.name)
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.fontBody
                    font.weight: Font.DemiBold
                    color: Theme.textPrimary
                }
            }
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.borderColor
        }
    }

    // Tree | body | details
    Item {
        id: main
        anchors.top: crumbBar.bottom
        anchors.bottom: statusBar.top
        anchors.left: parent.left
        anchors.right: parent.right

        ListView {
            id: tree
            objectName: "tree"
            visible: root.treeOpen
            width: visible ? 220 : 0
            height: parent.height
            clip: true
            model: explorer.treeRows
            delegate: TreeRow {
                required property var model
                width: tree.width
                label: model.label
                depth: model.depth
                expanded: model.expanded
                hasChildren: model.hasChildren
                selected: model.selected
                onToggle: explorer.toggleTreeNode(model.path)
                onOpen: explorer.openFolder(model.path)
            }
        }
        Rectangle {
            id: treeLine
            visible: tree.visible
            anchors.left: tree.right
            width: visible ? 1 : 0
            height: parent.height
            color: Theme.borderColor
        }

        FocusScope {
            id: body
            objectName: "explorerBody"
            anchors.left: treeLine.right
            anchors.right: detailsLine.left
            height: parent.height
            focus: true
            activeFocusOnTab: true

            // Key-down only: the repeats of a held key do nothing (an arrow held moves the selection by one).
            Keys.onPressed: (event) => {
                if (event.isAutoRepeat)
                    return
                event.accepted = explorer.handleKey(event.key, event.modifiers)
                if ((event.key !== Qt.Key_Up && event.key !== Qt.Key_Down) || explorer.selectedIndex < 0)
                    return
                if (list.visible) {
                    const offset = explorer.revealOffset(explorer.selectedIndex, 46, list.contentY, list.height)
                    list.contentY = Math.max(0, Math.min(offset, list.contentHeight - list.height))
                } else if (grid.visible) {
                    grid.positionViewAtIndex(explorer.selectedIndex, GridView.Contain)
                }
            }

            // A click on the background clears the selection; a right click opens the background menu. It lies below
            // everything else of the body, so that Retry and the entries get their own clicks.
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                onClicked: (mouse) => {
                    body.forceActiveFocus()
                    if (mouse.button === Qt.RightButton)
                        root.showMenu(-1, this, mouse.x, mouse.y)
                    else
                        explorer.select(-1)
                }
            }

            BusyIndicator {
                objectName: "spinner"
                anchors.centerIn: parent
                width: 32
                height: 32
                running: explorer.loading
                visible: explorer.loading
            }

            Column {
                objectName: "unavailableBlock"
                anchors.centerIn: parent
                width: Math.min(440, parent.width - 32)
                spacing: 16
                visible: !explorer.loading && explorer.unavailable
                GlyphImage {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "device_phone"
                    size: 48
                    color: Theme.textHint
                }
                AppAlert {
                    width: parent.width
                    tone: explorer.unavailableTone
                    title: explorer.unavailableTitle
                    message: explorer.unavailableDetail
                    BareButton {
                        objectName: "retryButton"
                        text: root.texts.usbRetry
                        onTapped: explorer.retry()
                    }
                }
            }

            Text {
                objectName: "emptyFolder"
                anchors.centerIn: parent
                visible: !explorer.loading && !explorer.unavailable && explorer.entries.count === 0
                text: root.texts.usbEmptyFolder
                color: Theme.textSecondary
                font.pixelSize: Theme.fontBody
            }

            ListView {
                id: list
                objectName: "entryList"
                anchors.fill: parent
                clip: true
                visible: !root.gridView && !explorer.loading && !explorer.unavailable
                model: explorer.entries
                boundsBehavior: Flickable.StopAtBounds
                // The background (below the entries): a click clears the selection, a right click opens its menu.
                MouseArea {
                    z: -1
                    width: list.width
                    height: Math.max(list.contentHeight, list.height)
                    acceptedButtons: Qt.LeftButton | Qt.RightButton
                    onClicked: (mouse) => {
                        body.forceActiveFocus()
                        if (mouse.button === Qt.RightButton)
                            root.showMenu(-1, this, mouse.x, mouse.y)
                        else
                            explorer.select(-1)
                    }
                }
                ScrollBar.vertical: ScrollBar {}
                delegate: Rectangle {
                    id: row
                    required property var model
                    required property int index
                    readonly property var modelData: model.entry
                    readonly property bool selected: index === explorer.selectedIndex
                    objectName: "row_" + modelData.name
                    width: list.width
                    height: 46
                    color: selected ? Theme.selectedOverlay : (rowHover.hovered ? Theme.hoverOverlay : "transparent")

                    HoverHandler { id: rowHover }
                    MouseArea {
                        anchors.fill: parent
                        acceptedButtons: Qt.LeftButton | Qt.RightButton
                        onClicked: (mouse) => {
                            body.forceActiveFocus()
                            if (mouse.button === Qt.RightButton)
                                root.showMenu(row.index, row, mouse.x, mouse.y)
                            else
                                explorer.select(row.index)
                        }
                        onDoubleClicked: (mouse) => { if (mouse.button === Qt.LeftButton) explorer.activate(row.modelData) }
                    }
                    FileTypeIcon {
                        id: rowIcon
                        x: 16
                        anchors.verticalCenter: parent.verticalCenter
                        width: 16
                        height: 16
                        size: 16
                        extension: row.modelData.isDirectory ? "" : explorer.extensionOf(row.modelData.name)
                        isDirectory: row.modelData.isDirectory
                        color: row.selected ? Theme.textPrimary : Theme.textSecondary
                    }
                    Column {
                        anchors.left: rowIcon.right
                        anchors.leftMargin: 12
                        anchors.right: rowEnd.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        Text {
                            width: parent.width
                            text: ShownText.of(row.modelData.name)
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: Theme.fontBody
                            color: Theme.textPrimary
                        }
                        Text {
                            width: parent.width
                            text: explorer.rowDetail(row.modelData)
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: Theme.fontCaption
                            color: Theme.textHint
                        }
                    }
                    Item {
                        id: rowEnd
                        anchors.right: parent.right
                        anchors.rightMargin: 8
                        width: 32
                        height: parent.height
                        GlyphImage {
                            anchors.centerIn: parent
                            visible: row.modelData.isDirectory
                            name: "chevron_right"
                            size: 14
                            color: Theme.textHint
                        }
                        BareIconButton {
                            objectName: "copyButton"
                            anchors.centerIn: parent
                            visible: !row.modelData.isDirectory
                            icon: "download"
                            tooltip: root.texts.usbCopyToDownloads
                            onTapped: explorer.download(row.modelData)
                        }
                    }
                }
            }

            GridView {
                id: grid
                objectName: "entryGrid"
                anchors.fill: parent
                anchors.margins: 8
                clip: true
                visible: root.gridView && !explorer.loading && !explorer.unavailable
                model: explorer.entries
                cellWidth: 132 + 8
                cellHeight: 136 + 8
                boundsBehavior: Flickable.StopAtBounds
                // The background (below the entries): a click clears the selection, a right click opens its menu.
                MouseArea {
                    z: -1
                    width: grid.width
                    height: Math.max(grid.contentHeight, grid.height)
                    acceptedButtons: Qt.LeftButton | Qt.RightButton
                    onClicked: (mouse) => {
                        body.forceActiveFocus()
                        if (mouse.button === Qt.RightButton)
                            root.showMenu(-1, this, mouse.x, mouse.y)
                        else
                            explorer.select(-1)
                    }
                }
                ScrollBar.vertical: ScrollBar {}
                delegate: Rectangle {
                    id: tile
                    required property var model
                    required property int index
                    readonly property var modelData: model.entry
                    readonly property bool selected: index === explorer.selectedIndex
                    objectName: "tile_" + modelData.name
                    width: 132
                    height: 136
                    radius: Theme.borderRadiusSm
                    color: selected ? Theme.selectedOverlay : (tileHover.hovered ? Theme.hoverOverlay : "transparent")

                    HoverHandler { id: tileHover }
                    MouseArea {
                        anchors.fill: parent
                        acceptedButtons: Qt.LeftButton | Qt.RightButton
                        onClicked: (mouse) => {
                            body.forceActiveFocus()
                            if (mouse.button === Qt.RightButton)
                                root.showMenu(tile.index, tile, mouse.x, mouse.y)
                            else
                                explorer.select(tile.index)
                        }
                        onDoubleClicked: (mouse) => { if (mouse.button === Qt.LeftButton) explorer.activate(tile.modelData) }
                    }
                    Item {
                        id: picture
                        y: 10
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 96
                        height: 68
                        FileTypeIcon {
                            anchors.centerIn: parent
                            visible: tile.modelData.isDirectory
                            width: 34
                            height: 34
                            size: 34
                            extension: ""
                            isDirectory: true
                            color: tile.selected ? Theme.textPrimary : Theme.textSecondary
                        }
                        AndroidThumbnail {
                            objectName: "thumbnail"
                            anchors.fill: parent
                            visible: !tile.modelData.isDirectory
                            entry: tile.modelData
                            cache: tile.modelData.isDirectory ? null : explorer.thumbnails
                            iconSize: 34
                            fallbackIcon: explorer.iconFor(tile.modelData.name)
                            color: tile.selected ? Theme.textPrimary : Theme.textSecondary
                        }
                    }
                    Column {
                        anchors.top: picture.bottom
                        anchors.topMargin: 8
                        x: 6
                        width: parent.width - 12
                        Text {
                            width: parent.width
                            text: ShownText.of(tile.modelData.name)
                            textFormat: Text.PlainText
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.WrapAnywhere
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            font.pixelSize: Theme.fontSmall
                            color: Theme.textPrimary
                        }
                        Text {
                            width: parent.width
                            visible: !tile.modelData.isDirectory
                            text: explorer.sizeText(tile.modelData.size)
                            textFormat: Text.PlainText
                            horizontalAlignment: Text.AlignHCenter
                            elide: Text.ElideRight
                            font.pixelSize: Theme.fontCaption
                            color: Theme.textHint
                        }
                    }
                }
            }
        }

        Rectangle {
            id: detailsLine
            anchors.right: details.left
            visible: false // the panel draws its own edge
            width: 0
            height: parent.height
            color: Theme.borderColor
        }
        FileDetailsPanel {
            id: details
            objectName: "detailsPanel"
            anchors.right: parent.right
            visible: explorer.detailsOpen
            width: visible ? 280 : 0
            height: parent.height
            texts: root.texts
            entry: explorer.selectedEntry === undefined ? null : explorer.selectedEntry
            childCount: explorer.childCount
            thumbnails: explorer.thumbnails
            iconFor: (n) => explorer.iconFor(n)
            openFolderAction: () => explorer.openFolder(explorer.selectedEntry.path)
            downloadAction: () => explorer.download(explorer.selectedEntry)
            copyPathAction: () => explorer.copyPath(explorer.selectedEntry)
            renameAction: () => root.askRename(explorer.selectedEntry)
            deleteAction: () => root.askDelete(explorer.selectedEntry)
            onClose: explorer.setDetailsOpen(false)
        }
    }

    Rectangle {
        id: statusBar
        objectName: "statusBar"
        anchors.bottom: parent.bottom
        width: parent.width
        height: 26
        color: "transparent"
        Rectangle {
            width: parent.width
            height: 1
            color: Theme.borderColor
        }
        Text {
            id: counts
            objectName: "statusCounts"
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            text: explorer.loading ? root.texts.usbReading
                                   : root.texts.usbFolderCount(explorer.folderCount) + ", "
                                     + root.texts.usbFileCount(explorer.fileCount)
            textFormat: Text.PlainText
            font.pixelSize: Theme.fontCaption
            color: Theme.textSecondary
        }
        Text {
            anchors.left: counts.right
            anchors.leftMargin: 16
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            horizontalAlignment: Text.AlignRight
            text: root.texts.usbStatusHint
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: Theme.fontCaption
            color: Theme.textHint
        }
    }

    Menu {
        id: menu
        objectName: "contextMenu"
        property var entry: null
        // What a row asked for that opens a dialog: it runs once the menu has closed and given the keyboard back, so
        // that the dialog keeps it.
        property var afterClose: null
        function thenOpen(action) {
            if (visible)
                afterClose = action
            else
                action()
        }
        width: 240
        enter: null
        exit: null
        onClosed: {
            explorer.menuClosed()
            body.forceActiveFocus()
            const action = afterClose
            afterClose = null
            if (action)
                action()
        }

        ContextMenuRow {
            objectName: "menuOpen"
            visible: menu.entry !== null
            height: visible ? 32 : 0
            glyph: menu.entry && menu.entry.isDirectory ? "folder_open" : "download"
            text: menu.entry && menu.entry.isDirectory ? root.texts.commonOpen : root.texts.usbCopyToDownloads
            shortcutLabel: root.texts.usbKeyEnter
            onTriggered: explorer.activate(menu.entry)
        }
        ContextMenuRow {
            objectName: "menuRename"
            visible: menu.entry !== null
            height: visible ? 32 : 0
            glyph: "edit"
            text: root.texts.commonRename
            shortcutLabel: "F2"
            onTriggered: { const entry = menu.entry; menu.thenOpen(() => root.askRename(entry)) }
        }
        ContextMenuRow {
            objectName: "menuCopyPath"
            visible: menu.entry !== null
            height: visible ? 32 : 0
            glyph: "copy"
            text: root.texts.commonCopyPath
            onTriggered: explorer.copyPath(menu.entry)
        }
        MenuSeparator { visible: menu.entry !== null; height: visible ? implicitHeight : 0 }
        ContextMenuRow {
            objectName: "menuDelete"
            visible: menu.entry !== null
            height: visible ? 32 : 0
            glyph: "delete"
            danger: true
            text: root.texts.commonDelete
            shortcutLabel: root.texts.usbKeyDelete
            onTriggered: { const entry = menu.entry; menu.thenOpen(() => root.askDelete(entry)) }
        }
        MenuSeparator { visible: menu.entry !== null; height: visible ? implicitHeight : 0 }
        ContextMenuRow {
            objectName: "menuNewFolder"
            glyph: "folder"
            text: root.texts.usbNewFolder
            onTriggered: menu.thenOpen(root.askNewFolder)
        }
        ContextMenuRow {
            objectName: "menuRefresh"
            glyph: "refresh"
            text: root.texts.commonRefresh
            onTriggered: explorer.refresh()
        }
    }
}
