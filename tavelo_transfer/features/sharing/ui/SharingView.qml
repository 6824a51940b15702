import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Tavelo.Kit as Kit
import Tavelo.App
import Tavelo.Sharing

// The sharing page ("/sharing"): the folders this computer shares, with "Share a Directory" in the toolbar. Each
// failure of the holder shows once as an error notice.
Item {
    id: root

    property QtObject theme
    readonly property var sharing: SharingViews.sharing
    readonly property var shares: sharing ? sharing.directories : null
    readonly property int shareCount: shares ? shares.count : 0
    readonly property AppTexts t: Providers.texts

    Connections {
        target: root.sharing
        function onFailed(message) { Kit.AppNotification.error(message) }
    }

    PageToolbar {
        id: toolbar
        width: parent.width
        title: (root.t.language, root.t.sharingTitle)
        subtitle: root.shareCount > 0 ? (root.t.language, root.t.sharingCount(root.shareCount)) : ""

        Button {
            objectName: "shareDirectoryButton"
            highlighted: true
            text: (root.t.language, root.t.sharingAddButton)
            icon.source: "image://tinted/folder_add/"
                         + String((Kit.ControlTheme.revision, Kit.ControlTheme.buttonForeground(Kit.ButtonKind.Filled, enabled))).substring(1)
            onClicked: SharingViews.pick(true, false, root.t.sharingAddButton, (paths) => {
                if (paths === null) {
                    folderPicker.currentFolder = DialogFolders.startFolder("shareFolder")
                    folderPicker.open()
                }
                else if (paths.length > 0)
                    root.proposeShare(paths[0])
            })
        }
    }

    FolderDialog {
        id: folderPicker
        // A page is made before it is in the window: a dialog that looked for its window then has none to open in.
        parentWindow: root.Window.window
        title: (root.t.language, root.t.sharingAddButton)
        onAccepted: {
            DialogFolders.remember("shareFolder", selectedFolder, true)
            root.proposeShare(SharingViews.localPaths([selectedFolder.toString()])[0])
        }
    }

    function proposeShare(path) {
        if (!path)
            return
        shareDialog.path = path
        aliasField.text = root.sharing.proposedAlias(path)
        readOnlySwitch.checked = true
        shareDialog.open()
    }

    BusyIndicator {
        anchors.centerIn: body
        running: root.sharing ? root.sharing.loading && root.shareCount === 0 : false
        visible: running
    }

    Column {
        objectName: "emptyShares"
        anchors.centerIn: body
        visible: root.sharing && !root.sharing.loading && root.shareCount === 0
        spacing: 8
        GlyphImage {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "sharing"
            size: 32
            color: Kit.Theme.textHint
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: (root.t.language, root.t.sharingEmptyTitle)
            textFormat: Text.PlainText
            font.pixelSize: Kit.Theme.fontBodyLarge
            font.weight: Font.DemiBold
            color: Kit.Theme.textPrimary
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            horizontalAlignment: Text.AlignHCenter
            text: (root.t.language, root.t.sharingEmptyHint)
            textFormat: Text.PlainText
            font.pixelSize: Kit.Theme.fontBody
            color: Kit.Theme.textSecondary
        }
    }

    ListView {
        id: body
        objectName: "shareList"
        anchors.top: toolbar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        topMargin: 8
        bottomMargin: 8
        clip: true
        model: root.shares
        ScrollBar.vertical: ScrollBar {}
        delegate: Column {
            required property var model
            required property int index
            width: body.width
            SharedDirectoryRow {
                width: parent.width
                theme: root.theme || Kit.Theme
                alias: model.alias
                path: model.path
                readOnly: model.readOnly
                onRenameRequested: root.askRename(model.alias)
                onToggleRequested: root.sharing.toggle(model.alias)
                onOpenRequested: FilePaths.openInFileManager(model.path)
                onStopRequested: root.askStop(model.alias)
            }
            Rectangle {
                visible: index < root.shareCount - 1
                x: 20
                width: parent.width - 40
                height: 1
                color: Kit.Theme.dividerColor
            }
        }
    }

    function askRename(alias) {
        renameDialog.alias = alias
        renameField.text = alias
        renameDialog.open()
    }

    function askStop(alias) {
        Dialogs.showConfirmDialog(root, t.sharingStopSharingTitle, t.sharingStopSharingConfirm(alias),
                                  t.sharingStopSharingTitle, (confirmed) => {
                                      if (confirmed)
                                          root.sharing.unshare(alias)
                                  })
    }

    component FieldLabel: Text {
        textFormat: Text.PlainText
        font.pixelSize: Kit.Theme.fontSmall
        color: Kit.Theme.textSecondary
    }

    Dialog {
        id: shareDialog
        objectName: "shareDirectoryDialog"
        property string path
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        padding: 20
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        title: (root.t.language, root.t.sharingDialogTitle)
        width: 380 + 40
        contentItem: Column {
            spacing: 8
            FieldLabel { text: (root.t.language, root.t.sharingDialogDirectoryLabel) }
            Kit.SelectableText {
                width: parent.width
                text: shareDialog.path
                font.pixelSize: Kit.Theme.fontSmall
                font.family: "monospace"
            }
            FieldLabel { text: (root.t.language, root.t.sharingDialogAliasLabel) }
            TextField {
                id: aliasField
                objectName: "shareAliasField"
                width: parent.width
                placeholderText: (root.t.language, root.t.sharingDialogAliasHint)
            }
            Row {
                width: parent.width
                Column {
                    width: parent.width - readOnlySwitch.width
                    Text {
                        text: (root.t.language, root.t.sharingDialogReadOnly)
                        textFormat: Text.PlainText
                        font.pixelSize: Kit.Theme.fontBody
                        color: Kit.Theme.textPrimary
                    }
                    FieldLabel {
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: (root.t.language, root.t.sharingDialogReadOnlySubtitle)
                    }
                }
                Switch {
                    id: readOnlySwitch
                    objectName: "shareReadOnlySwitch"
                    checked: true
                }
            }
        }
        footer: DialogButtonBox {
            Button {
                text: (root.t.language, root.t.commonCancel)
                flat: true
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "shareConfirm"
                text: (root.t.language, root.t.commonShare)
                highlighted: true
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        onAccepted: root.sharing.share(path, aliasField.text, readOnlySwitch.checked)
    }

    Dialog {
        id: renameDialog
        objectName: "renameShareDialog"
        property string alias
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        padding: 20
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        title: (root.t.language, root.t.sharingRenameTitle)
        width: 380 + 40
        contentItem: Column {
            spacing: 8
            FieldLabel { text: (root.t.language, root.t.sharingRenameAliasLabel) }
            TextField {
                id: renameField
                objectName: "renameAliasField"
                width: parent.width
                focus: true
                placeholderText: (root.t.language, root.t.sharingRenameAliasHint)
                Keys.onReturnPressed: (event) => event.accepted = true
                Keys.onEnterPressed: (event) => event.accepted = true
            }
        }
        footer: Item {
            implicitHeight: 56
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                Button {
                    text: (root.t.language, root.t.commonCancel)
                    flat: true
                    onClicked: renameDialog.close()
                }
                Button {
                    objectName: "renameConfirm"
                    text: (root.t.language, root.t.commonRename)
                    highlighted: true
                    onClicked: {
                        const next = root.sharing.acceptedRename(renameDialog.alias, renameField.text)
                        if (next === "")
                            return
                        renameDialog.close()
                        root.sharing.rename(renameDialog.alias, next)
                    }
                }
            }
        }
        onOpened: renameField.forceActiveFocus()
    }
}
