import QtQuick
import QtQuick.Controls
import Tavelo.Kit as Kit
import Tavelo.App
import Tavelo.Sharing

// The dialog of a running link share (`session`, a ShareLinkSession): the link with its QR code and the PIN, the
// PIN and accept-all switches, one row per download that waits for Allow or Refuse, and "Stop sharing"; once too
// many wrong PINs came, a warning that the link takes no PIN any more. A click outside does not close it. When the server stops by itself the dialog closes with "The link has stopped".
// Browser addresses and file names are plain text.
Dialog {
    id: root

    property var session
    readonly property AppTexts t: Providers.texts

    objectName: "shareLinkDialog"
    modal: true
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: parent
    padding: 20
    title: (t.language, t.shareLinkTitle)

    Connections {
        target: root.session
        function onStoppedByItself() {
            Kit.AppNotification.info(root.t.shareLinkStopped)
            root.close()
        }
    }

    background: Rectangle {
        color: Kit.Theme.surfaceColor
        border.color: Kit.Theme.borderColor
        radius: Kit.Theme.borderRadiusLg
    }
    header: Text {
        text: root.title
        textFormat: Text.PlainText
        padding: 20
        bottomPadding: 0
        font.pixelSize: Kit.Theme.fontSubtitle
        font.weight: Font.DemiBold
        color: Kit.Theme.textPrimary
    }

    component Note: Text {
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: Kit.Theme.fontCaption
        color: Kit.Theme.textSecondary
    }

    contentItem: ScrollView {
        implicitWidth: 480
        implicitHeight: Math.min(content.implicitHeight, (root.parent ? root.parent.height : 600) - 180)
        contentWidth: 480

        Column {
            id: content
            width: 480
            spacing: 12

            Text {
                width: parent.width
                text: (root.t.language, root.t.shareLinkBody(root.session ? root.session.fileCount : 0))
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Kit.Theme.fontBody
                color: Kit.Theme.textPrimary
            }
            Row {
                width: parent.width
                spacing: 16
                QrCode {
                    objectName: "shareLinkQr"
                    width: 148
                    height: 148
                    radius: Kit.Theme.borderRadiusMd
                    margin: 8
                    text: root.session ? root.session.url : ""
                }
                Column {
                    width: parent.width - 148 - 16
                    spacing: 8
                    Kit.SelectableText {
                        objectName: "shareLinkUrl"
                        width: parent.width
                        text: root.session ? root.session.url : ""
                        wrapMode: TextEdit.WrapAnywhere
                        font.family: "monospace"
                        font.pixelSize: Kit.Theme.fontSmall
                    }
                    Button {
                        objectName: "shareLinkCopy"
                        flat: true
                        text: (root.t.language, root.t.shareLinkCopy)
                        onClicked: Kit.Clipboard.setText(root.session.url)
                    }
                    Text {
                        objectName: "shareLinkPin"
                        visible: root.session ? root.session.hasPin : false
                        text: root.session ? root.session.pinText : ""
                        textFormat: Text.PlainText
                        font.pixelSize: Kit.Theme.fontDisplayLarge
                        font.weight: Font.DemiBold
                        font.letterSpacing: 2
                        color: Kit.Theme.textPrimary
                    }
                    Note {
                        width: parent.width
                        text: (root.t.language, root.t.shareLinkCertificate)
                    }
                }
            }
            Text {
                objectName: "shareLinkPinBudgetSpent"
                width: parent.width
                visible: root.session ? root.session.pinBudgetSpent : false
                text: (root.t.language, root.t.shareLinkPinBudgetSpent)
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Kit.Theme.fontSmall
                color: Kit.Theme.statusWarning
            }
            CheckBox {
                objectName: "shareLinkAskPin"
                text: (root.t.language, root.t.shareLinkAskPin)
                checked: root.session ? root.session.hasPin : false
                onToggled: root.session.setAskPin(checked)
            }
            CheckBox {
                objectName: "shareLinkAcceptAll"
                text: (root.t.language, root.t.shareLinkAcceptAll)
                checked: root.session ? root.session.acceptAll : false
                onToggled: root.session.acceptAll = checked
            }
            Repeater {
                model: root.session ? root.session.asks : null
                delegate: Rectangle {
                    required property var model
                    objectName: "shareLinkAsk"
                    width: content.width
                    height: 44
                    radius: Kit.Theme.borderRadiusMd
                    color: Kit.Theme.hoverOverlay
                    Text {
                        x: 12
                        width: parent.width - buttons.width - 36
                        anchors.verticalCenter: parent.verticalCenter
                        text: (root.t.language, root.t.shareLinkRequest(model.address, model.fileName))
                              + " · " + FormatUtils.formatFileSize(model.size)
                        textFormat: Text.PlainText
                        elide: Text.ElideMiddle
                        font.pixelSize: Kit.Theme.fontSmall
                        color: Kit.Theme.textPrimary
                    }
                    Row {
                        id: buttons
                        anchors.right: parent.right
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6
                        Button {
                            objectName: "shareLinkRefuse"
                            flat: true
                            text: (root.t.language, root.t.shareLinkRefuse)
                            onClicked: root.session.refuse(model.id)
                        }
                        Button {
                            objectName: "shareLinkAllow"
                            highlighted: true
                            text: (root.t.language, root.t.shareLinkAllow)
                            onClicked: root.session.allow(model.id)
                        }
                    }
                }
            }
            Note {
                width: parent.width
                text: (root.t.language, root.t.shareLinkLifetime)
            }
        }
    }
    footer: Item {
        implicitHeight: 56
        Button {
            objectName: "shareLinkStop"
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            highlighted: true
            text: (root.t.language, root.t.shareLinkStop)
            onClicked: {
                root.session.close()
                root.close()
            }
        }
    }
}
