import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Tavelo.Kit
import Tavelo.App
import Tavelo.Usb
import Tavelo.Sharing
import Tavelo.RingPanels

// This computer's panel: its name (a tap renames it), addresses and ids, the visibility window, shared folders,
// share by link, its QR code for a phone to scan, and copying its address or id. A spinner until the service has
// built this computer's record. The QR code starts hidden every time the panel is made.
DevicePanelScaffold {
    id: root

    readonly property AppTexts t: Providers.texts
    readonly property alias model: panelModel
    property bool showQr: false
    readonly property alias renameDialog: renameDialog
    readonly property int labelWidth: (t.language, RingPanelViews.labelWidthFor(
        [t.deviceLocalPlatform, t.deviceDetailIpAddress, t.deviceDetailPort, t.deviceDetailFingerprint,
         t.deviceLocalDeviceId], labelMetrics.font))
    readonly property bool windowButtonShown: Providers.settings !== null && Providers.settings.visiblePairedOnly
                                              && Providers.everyoneWindow !== null && !Providers.everyoneWindow.isOpen

    signal closeRequested()

    objectName: "localDevicePanel"
    title: (root.t.language, root.t.deviceRingThisDevice)
    ready: panelModel.present
    onCloseClicked: root.closeRequested()
    spinner.objectName: "localSpinner"

    function openRenameDialog() {
        renameDialog.field.text = panelModel.name
        renameDialog.open()
        renameDialog.field.forceActiveFocus()
    }
    function shareByLink(paths) {
        if (paths.length > 0)
            SharingViews.shareFilesByLink(root, paths)
    }

    LocalPanelModel {
        id: panelModel
    }
    Text {
        id: labelMetrics
        visible: false
        font.pixelSize: Theme.fontBody
    }
    FileDialog {
        id: shareDialog
        // The panel is made before it is in the window: a dialog that looked for its window then has none to open in.
        parentWindow: root.Window.window
        title: (root.t.language, root.t.deviceLocalShareByLink)
        fileMode: FileDialog.OpenFiles
        onAccepted: {
            DialogFolders.remember("shareFiles", selectedFiles)
            root.shareByLink(selectedFiles.map((u) => u.toString()))
        }
    }
    RenameDialog {
        id: renameDialog
        parent: Overlay.overlay
        saveName: (text) => panelModel.rename(text)
    }

    Column {
        width: root.bodyWidth
        spacing: 8

        Rectangle {
            objectName: "localBadge"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 56
            height: 56
            radius: width / 2
            color: Providers.tones ? Providers.tones.cardTone : Theme.surfaceColor
            GlyphImage {
                anchors.centerIn: parent
                name: "computer"
                size: 26
                color: Theme.textPrimary
            }
        }
        Item {
            objectName: "localName"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(root.bodyWidth, nameText.implicitWidth + 6 + 14)
            height: nameText.height
            Accessible.role: Accessible.Button
            Accessible.name: (root.t.language, root.t.deviceLocalRenameTitle)

            Text {
                id: nameText
                objectName: "localPanelName"
                width: Math.min(implicitWidth, parent.width - 20)
                text: panelModel.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: Theme.fontTitle
                font.weight: Font.DemiBold
                color: Theme.textPrimary
            }
            GlyphImage {
                anchors.left: nameText.right
                anchors.leftMargin: 6
                anchors.verticalCenter: nameText.verticalCenter
                name: "edit"
                size: 14
                color: Theme.textSecondary
            }
            HoverHandler { cursorShape: Qt.PointingHandCursor }
            TapHandler { onTapped: root.openRenameDialog() }
        }
        StatusDot {
            anchors.horizontalCenter: parent.horizontalCenter
            width: implicitWidth
            color: Theme.successColor
            label: (root.t.language, root.t.deviceLocalOnline)
        }
    }

    Item { width: 1; height: 16 }

    InfoRow {
        objectName: "rowPlatform"
        width: root.bodyWidth
        labelWidth: root.labelWidth
        label: (root.t.language, root.t.deviceLocalPlatform)
        value: (root.t.language, WidgetRules.deviceOsLabel(panelModel.os))
    }
    InfoRow {
        objectName: "rowAddress"
        width: root.bodyWidth
        labelWidth: root.labelWidth
        mono: true
        label: (root.t.language, root.t.deviceDetailIpAddress)
        value: panelModel.address
    }
    InfoRow {
        objectName: "rowPort"
        width: root.bodyWidth
        labelWidth: root.labelWidth
        label: (root.t.language, root.t.deviceDetailPort)
        value: panelModel.port
    }
    InfoRow {
        objectName: "rowFingerprint"
        visible: panelModel.fingerprint !== ""
        width: root.bodyWidth
        labelWidth: root.labelWidth
        mono: true
        grouped: true
        label: (root.t.language, root.t.deviceDetailFingerprint)
        value: panelModel.fingerprint
    }
    InfoRow {
        objectName: "rowDeviceId"
        visible: panelModel.deviceId !== ""
        width: root.bodyWidth
        labelWidth: root.labelWidth
        mono: true
        label: (root.t.language, root.t.deviceLocalDeviceId)
        value: panelModel.shortDeviceId
    }

    Item { width: 1; height: 16 }

    Column {
        width: root.bodyWidth
        spacing: 8

        OutlinedButton {
            objectName: "openWindowButton"
            visible: root.windowButtonShown
            width: parent.width
            text: (root.t.language, root.t.visibilityOpenWindow)
            onClicked: Providers.everyoneWindow.open()
        }
        OutlinedButton {
            objectName: "sharedFoldersButton"
            width: parent.width
            text: (root.t.language, root.t.deviceLocalSharedFolders)
            onClicked: {
                root.closeRequested()
                Providers.router.go("/sharing")
            }
        }
        OutlinedButton {
            objectName: "shareByLinkButton"
            width: parent.width
            text: (root.t.language, root.t.deviceLocalShareByLink)
            onClicked: SharingViews.pick(false, true, root.t.deviceLocalShareByLink, (paths) => {
                if (paths === null) {
                    shareDialog.currentFolder = DialogFolders.startFolder("shareFiles")
                    shareDialog.open()
                } else {
                    root.shareByLink(paths)
                }
            })
        }
        OutlinedButton {
            objectName: "qrButton"
            width: parent.width
            text: (root.t.language, root.showQr ? root.t.deviceLocalHideQrCode : root.t.deviceLocalShowQrCode)
            onClicked: root.showQr = !root.showQr
        }

        Column {
            objectName: "qrBlock"
            visible: root.showQr
            width: parent.width
            spacing: 8
            topPadding: 8

            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 180 + 24
                height: 180 + 24
                radius: Theme.borderRadiusMd
                color: "white"
                QrCode {
                    objectName: "qrCode"
                    anchors.centerIn: parent
                    width: 180
                    height: 180
                    radius: 0
                    margin: 0
                    levelL: true
                    text: root.showQr ? panelModel.qrPayload : ""
                }
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: (root.t.language, root.t.deviceLocalQrScanHint)
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Theme.fontSmall
                color: Theme.textSecondary
            }
        }

        Row {
            spacing: 8
            OutlinedButton {
                objectName: "copyIpButton"
                text: (root.t.language, root.t.deviceLocalCopyIp)
                onClicked: panelModel.copyIp()
            }
            OutlinedButton {
                objectName: "copyIdButton"
                text: (root.t.language, root.t.deviceLocalCopyId)
                onClicked: panelModel.copyId()
            }
        }
    }
}
