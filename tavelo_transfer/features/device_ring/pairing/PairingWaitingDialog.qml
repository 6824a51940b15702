import QtQuick
import QtQuick.Controls
import Tavelo.Kit as Kit
import Tavelo.App
import Tavelo.Pairing

// The initiator's waiting dialog for one pairing attempt (`controller`): the code as soon as it is known, then,
// once the other device's user accepted, Confirm. Only its buttons close it (no click outside, no Escape); its
// opener closes it when the attempt ends. A button gives its answer once through `answer` (0 Confirm, 1 Cancel).
// The device's name is plain text.
Dialog {
    id: root

    property string deviceName
    property QtObject controller
    property QtObject answer
    readonly property bool accepted: controller ? controller.remoteAccepted : false
    readonly property AppTexts t: Providers.texts

    function finish(result) {
        if (answer)
            answer.give(result)
        close()
    }

    objectName: "pairingWaitingDialog"
    modal: true
    dim: true
    focus: true
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: parent
    padding: 20
    contentWidth: 400
    title: (t.language, accepted ? t.pairingConfirmTitle(deviceName) : t.pairingWaitingTitle(deviceName))

    background: Rectangle {
        color: Kit.Theme.surfaceColor
        border.color: Kit.Theme.borderColor
        radius: Kit.Theme.borderRadiusLg
    }
    header: Text {
        objectName: "pairingWaitingTitle"
        text: root.title
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        padding: 20
        bottomPadding: 0
        font.pixelSize: Kit.Theme.fontSubtitle
        font.weight: Font.DemiBold
        color: Kit.Theme.textPrimary
    }

    contentItem: Column {
        spacing: 14

        Text {
            objectName: "pairingWaitingLine"
            width: root.contentWidth
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: (root.t.language, root.accepted ? root.t.pairingBothShowSameCode : root.t.pairingWaitingVerify)
            font.pixelSize: Kit.Theme.fontBody
            color: Kit.Theme.textPrimary
        }
        PairingCode {
            anchors.horizontalCenter: parent.horizontalCenter
            code: root.controller ? root.controller.fingerprint : ""
        }
        StatusDot {
            objectName: "pairingStatus"
            anchors.horizontalCenter: parent.horizontalCenter
            busy: !root.accepted
            color: root.accepted ? Kit.Theme.successColor : undefined
            label: (root.t.language, root.accepted ? root.t.pairingPeerReady(root.deviceName)
                                                   : root.t.pairingWaitingFor(root.deviceName))
        }
        Text {
            objectName: "pairingTimeoutLine"
            visible: !root.accepted
            width: root.contentWidth
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            text: (root.t.language, root.t.pairingTimeout(60))
            font.pixelSize: Kit.Theme.fontCaption
            color: Kit.Theme.textSecondary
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
                objectName: "pairingCancel"
                flat: true
                text: (root.t.language, root.t.commonCancel)
                onClicked: root.finish(1)
            }
            Button {
                objectName: "pairingConfirm"
                highlighted: true
                enabled: root.accepted
                text: (root.t.language, root.t.commonConfirm)
                icon.source: "image://tinted/check/" + String(Kit.Theme.onPrimaryColor).substring(1)
                onClicked: root.finish(0)
            }
        }
    }
}
