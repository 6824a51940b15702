import QtQuick
import QtQuick.Controls
import Tavelo.Kit as Kit
import Tavelo.App
import Tavelo.Pairing

// One pair request from another device: its avatar, name and kind, the code to compare and the seconds left
// before it is declined (`countdown`, a PairingRequestCountdown). Decline and Accept give their answer once
// through `answer` (0 Accept, 1 Decline); only they close it (no click outside, no Escape), besides its host when
// the request is withdrawn or replaced. The requester's name is plain text.
Dialog {
    id: root

    property string deviceName
    property string deviceType: "unknown"
    property string os: "unknown"
    property string code
    property QtObject countdown
    property QtObject answer
    readonly property int secondsLeft: countdown ? countdown.secondsLeft : 60
    readonly property AppTexts t: Providers.texts

    function finish(result) {
        if (answer)
            answer.give(result)
        close()
    }

    objectName: "pairingRequestDialog"
    modal: true
    dim: true
    focus: true
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: parent
    padding: 20
    contentWidth: 400
    title: (t.language, t.pairingRequestTitle)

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

    contentItem: Column {
        spacing: 14

        Row {
            width: root.contentWidth
            spacing: 12

            DeviceAvatar {
                id: avatar
                anchors.verticalCenter: parent.verticalCenter
                size: 44
                type: root.deviceType
                os: root.os
                status: "discovered"
                badgeColor: Providers.tones ? Providers.tones.cardTone : undefined
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - avatar.width - parent.spacing
                spacing: 2

                Text {
                    objectName: "pairingRequesterName"
                    width: parent.width
                    text: Kit.ShownText.of(root.deviceName)
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: Kit.Theme.fontTitle
                    font.weight: Font.DemiBold
                    color: Kit.Theme.textPrimary
                }
                Text {
                    objectName: "pairingRequesterKind"
                    width: parent.width
                    text: (root.t.language, PairingViews.describe(root.deviceType, root.os) + " "
                                            + root.t.pairingWantsToConnect)
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: Kit.Theme.fontBody
                    color: Kit.Theme.textSecondary
                }
            }
        }
        Text {
            width: root.contentWidth
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            text: (root.t.language, root.t.pairingVerifyCodeShort)
            font.pixelSize: Kit.Theme.fontSmall
            color: Kit.Theme.textSecondary
        }
        PairingCode {
            anchors.horizontalCenter: parent.horizontalCenter
            code: root.code
        }
        Text {
            objectName: "pairingAutoDecline"
            width: root.contentWidth
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            text: (root.t.language, root.t.pairingAutoDecline(Math.max(0, root.secondsLeft)))
            font.pixelSize: Kit.Theme.fontSmall
            font.weight: root.secondsLeft <= 10 ? Font.DemiBold : Font.Normal
            color: root.secondsLeft <= 10 ? Kit.Theme.textPrimary : Kit.Theme.textSecondary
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
                objectName: "pairingDecline"
                flat: true
                text: (root.t.language, root.t.pairingDecline)
                onClicked: root.finish(1)
            }
            Button {
                objectName: "pairingAccept"
                highlighted: true
                text: (root.t.language, root.t.pairingAccept)
                icon.source: "image://tinted/check/" + String(Kit.Theme.onPrimaryColor).substring(1)
                onClicked: root.finish(0)
            }
        }
    }
}
