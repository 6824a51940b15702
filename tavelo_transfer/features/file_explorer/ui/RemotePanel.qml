import QtQuick
import QtQuick.Controls
import Tavelo.Kit
import Tavelo.App
import Tavelo.Explorer

// The remote pane: toolbar (refresh while a device is chosen), the device line, the breadcrumb, the listing or one
// of its five empty states (a drop target for the file manager's files and for local rows while a device is
// chosen), and the status line with the remote path.
ExplorerPane {
    id: root

    // What the listing shows: "noDevices", "noSelection", "loading", "emptyFolder", "notSharing" or "rows".
    readonly property string content: root.model.remoteContent

    side: "remote"
    title: "Remote Files"
    entries: root.model.remoteEntries
    listShown: root.content === "rows"
    selectedKeys: root.model.selectedRemoteNames
    keyRole: "name"
    dropKeys: [DragKeys.localPaths, "text/uri-list"]
    itemsText: root.model.remoteItemsText
    selectedText: root.model.remoteSelectedText
    trailingText: root.model.deviceSelected && root.model.hasRemotePath ? root.model.remotePath : ""

    onRowTapped: (entry) => {
        if (root.model.tap("remote:" + entry.remotePath) === "select")
            root.model.selectRemote(entry.name)
        else if (entry.isDir)
            root.model.navigateRemote(entry.remotePath)
    }
    onRowDownloadTapped: (entry) => root.model.downloadFile(entry.remotePath, "")
    onRowMenuRequested: (index, row, x, y) => root.page.openRemoteMenu(root.model.remoteEntries.get(index), row, x, y)
    onRowDragStarted: (entry, index, row, gx, gy) => root.page.beginDrag("remote",
        { remotePath: entry.remotePath, name: entry.name }, root.model.remoteEntries.get(index), row, gx, gy)
    onDragEntered: (drag) => {
        drag.accepted = root.model.deviceSelected
            && (drag.source === root.page.dragChip ? root.page.dragKind === "local" : drag.hasUrls)
    }
    onDropped: (drop) => {
        if (!root.model.deviceSelected)
            return
        if (drop.source === root.page.dragChip) {
            if (root.page.dragKind === "local")
                root.model.uploadFiles(root.page.dragPayload)
        } else if (drop.hasUrls) {
            root.model.uploadFiles(root.model.localPathsOf(drop.urls))
            drop.acceptProposedAction()
        }
    }

    actions: [
        ExplorerIconButton {
            objectName: "remoteRefreshButton"
            visible: root.model.deviceSelected
            icon: "refresh"
            tooltip: "Refresh"
            onTapped: root.model.refreshRemote()
        }
    ]
    header: [
        Item {
            id: deviceLine
            width: root.width
            height: 44
            ComboBox {
                id: devicePicker
                objectName: "devicePicker"
                visible: root.model.devices.count > 0
                anchors { left: parent.left; right: parent.right; margins: 8; verticalCenter: parent.verticalCenter }
                model: root.model.devices
                textRole: "name"
                valueRole: "id"
                displayText: currentIndex < 0 ? "Select device" : ShownText.of(currentText)
                // Follows the holder's choice, also after the user picked one (the picker's own change would
                // otherwise end a plain binding).
                Binding on currentIndex {
                    value: (root.model.devices.count, root.model.devices.indexOf(root.model.deviceId))
                }
                onActivated: (index) => root.model.selectDevice(root.model.devices.get(index).id)
                delegate: ItemDelegate {
                    required property var model
                    required property int index
                    objectName: "deviceOption_" + model.id
                    width: devicePicker.width
                    contentItem: Row {
                        spacing: 8
                        GlyphImage {
                            anchors.verticalCenter: parent.verticalCenter
                            name: WidgetRules.typeGlyph(model.type === "other" ? "unknown" : model.type)
                            color: Theme.textSecondary
                            size: 16
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: ShownText.of(model.name)
                            textFormat: Text.PlainText
                            font.pixelSize: Theme.fontBody
                            color: Theme.textPrimary
                        }
                    }
                }
            }
            Text {
                objectName: "noConnectedDevices"
                visible: root.model.devices.count === 0
                anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter }
                text: "No connected devices"
                textFormat: Text.PlainText
                font.pixelSize: Theme.fontBody
                color: Theme.textSecondary
            }
            Rectangle {
                anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                height: 1
                color: Theme.borderColor
            }
        },
        FileBreadcrumbBar {
            objectName: "remoteCrumbs"
            width: root.width
            visible: root.model.deviceSelected && root.model.hasRemotePath
            height: visible ? implicitHeight : 0
            rootPath: "/"
            segments: root.model.remoteSegments
            rootIcon: "sharing"
            canGoUp: root.model.remotePath !== "/"
            onNavigate: (path) => root.model.navigateRemote(path)
            onUp: root.model.navigateRemoteUp()
        }
    ]
    placeholders: [
        EmptyState {
            objectName: "remoteNoDevices"
            anchors.fill: parent
            visible: root.content === "noDevices"
            icon: "devices"
            title: "No devices connected"
            message: "Pair with a device from the Device Ring\nto browse its shared directories."
        },
        Flickable {
            objectName: "remoteNoSelection"
            anchors.fill: parent
            visible: root.content === "noSelection"
            contentHeight: Math.max(height, howColumn.implicitHeight + 32)
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            Column {
                id: howColumn
                width: Math.min(parent.width - 32, 380)
                anchors.horizontalCenter: parent.horizontalCenter
                y: Math.max(16, (parent.height - implicitHeight) / 2)
                spacing: 12
                GlyphImage {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "devices"
                    size: 32
                    color: Theme.textHint
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: "Select a device above to browse"
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.fontBody
                    color: Theme.textSecondary
                }
                AppAlert {
                    objectName: "howItWorks"
                    width: parent.width
                    tone: AppAlertTone.Info
                    title: "How it works"
                    message: "\u2022 Browse and download files from shared folders\n"
                             + "\u2022 Upload files by dragging from local to remote (only if the folder is writable)\n"
                             + "\u2022 Read-only folders? Use \"Send Files\" from the Device Ring instead. "
                             + "The receiver will be asked to accept."
                }
            }
        },
        BusyIndicator {
            anchors.centerIn: parent
            running: root.content === "loading"
            visible: running
        },
        EmptyState {
            objectName: "remoteEmptyFolder"
            anchors.fill: parent
            visible: root.content === "emptyFolder"
            icon: "folder_open"
            title: "Empty directory"
            buttonText: "Go back"
            buttonIcon: "arrow_up"
            onButtonTapped: root.model.navigateRemoteUp()
        },
        EmptyState {
            objectName: "remoteNotSharing"
            anchors.fill: parent
            visible: root.content === "notSharing"
            icon: "sharing"
            title: "Device is not sharing any folders"
            message: "The remote device needs to add shared folders\nin the Sharing tab before you can browse files."
            buttonText: "Refresh"
            buttonIcon: "refresh"
            onButtonTapped: root.model.refreshRemote()
        }
    ]
}
