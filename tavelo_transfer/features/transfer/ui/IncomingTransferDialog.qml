import QtQuick
import QtQuick.Controls
import Tavelo.Kit as Kit
import Tavelo.App
import Tavelo.Transfer

// One incoming offer and the user's answer: the sender's avatar and name, the number of files and their size, the
// file list (at most 240 px high) and Decline / Accept. `finished` carries true for Accept, false for Decline, and
// undefined when the dialog closed otherwise (Escape, or close() by its opener when the offer is withdrawn); each
// opening answers once. A click outside does not close it. `offer` is a map as offerToVariant makes it; the
// sender's name and the file names are shown as plain text.
//   IncomingTransferDialog { offer: Providers.transfers.state.pendingOffer; onFinished: (result) => ... }
Dialog {
    id: root

    property var offer: ({})
    property bool _answered: false

    signal finished(var result)

    function answer(result) {
        if (_answered)
            return
        _answered = true
        finished(result)
        close()
    }

    objectName: "incomingTransferDialog"
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    anchors.centerIn: parent
    title: (Providers.texts.language, Providers.texts.incomingTransferTitle)
    contentWidth: 420

    onAboutToShow: _answered = false
    onClosed: answer(undefined)

    contentItem: Column {
        spacing: 12

        Row {
            width: parent.width
            spacing: 12

            DeviceAvatar {
                id: avatar
                objectName: "senderAvatar"
                anchors.verticalCenter: parent.verticalCenter
                size: 40
                type: root.offer.deviceType || "unknown"
                os: "unknown"
                status: "paired"
                badgeColor: Providers.tones.cardTone
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - avatar.width - parent.spacing
                spacing: 2

                Text {
                    objectName: "senderName"
                    width: parent.width
                    text: Kit.ShownText.of(root.offer.senderName || "")
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: Kit.Theme.fontBodyLarge
                    font.weight: Font.DemiBold
                    color: Kit.Theme.textPrimary
                }
                Text {
                    objectName: "offerSummary"
                    width: parent.width
                    text: TransferViews.offerSummary(root.offer, Providers.texts.language)
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: Kit.Theme.fontSmall
                    color: Kit.Theme.textSecondary
                }
            }
        }
        Rectangle {
            width: parent.width
            height: 1
            color: Kit.Theme.dividerColor
        }
        TransferFileList {
            width: parent.width
            files: root.offer.files || []
            maximumHeight: 240
        }
        Rectangle {
            width: parent.width
            height: 1
            color: Kit.Theme.dividerColor
        }
    }

    footer: Item {
        implicitHeight: buttons.implicitHeight + 28
        implicitWidth: buttons.implicitWidth + 32

        Row {
            id: buttons
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.top: parent.top
            anchors.topMargin: 4
            spacing: 8

            Button {
                objectName: "declineButton"
                flat: true
                text: (Providers.texts.language, Providers.texts.commonDecline)
                onClicked: root.answer(false)
            }
            Button {
                objectName: "acceptButton"
                highlighted: true
                text: (Providers.texts.language, Providers.texts.commonAccept)
                icon.source: "image://tinted/check/" + String(Kit.Theme.onPrimaryColor).substring(1)
                onClicked: root.answer(true)
            }
        }
    }
}
