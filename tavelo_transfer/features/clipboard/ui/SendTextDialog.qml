import QtQuick
import QtQuick.Controls
import Tavelo.Kit as Kit
import Tavelo.App
import Tavelo.Clipboard

// Sends a text to a device: a multi-line field (its UTF-8 length checked on every change against 64 KB), Cancel and
// Send. Send is enabled only while nothing is being sent and the text is neither empty nor too long. A failure
// keeps the dialog and the text and posts an error notice; success posts "Text sent to <name>" and closes.
// A click outside closes it.
//   ClipboardViews.showSendTextDialog(item, { id: "dev-1", name: "Anna's phone" }, "")
Dialog {
    id: root

    property var device
    property string initialText
    readonly property var t: Providers.texts
    readonly property bool tooLong: ClipboardViews.tooLong(field.text)
    readonly property bool canSend: !sender.sending && field.text.length > 0 && !tooLong

    objectName: "sendTextDialog"
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: parent
    padding: 20
    title: (t.language, t.sendTextTitle(root.device ? (root.device.name || "") : ""))

    TextSender {
        id: sender
        onSent: {
            if (root.opened) {
                Kit.AppNotification.success(root.t.textSentSnackbar(root.device.name || ""))
                root.close()
            }
        }
        onFailed: (error) => {
            if (root.opened)
                Kit.AppNotification.error(root.t.textSendFailedSnackbar(error))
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
        elide: Text.ElideRight
        padding: 20
        bottomPadding: 0
        font.pixelSize: Kit.Theme.fontSubtitle
        font.weight: Font.DemiBold
        color: Kit.Theme.textPrimary
    }
    contentItem: Column {
        spacing: 6
        ScrollView {
            width: 420
            height: 5 * 20 + 16
            TextArea {
                id: field
                objectName: "sendTextField"
                text: root.initialText
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                placeholderText: (root.t.language, root.t.sendTextHint)
                focus: true
                font.pixelSize: Kit.Theme.fontBody
            }
        }
        Text {
            objectName: "sendTextError"
            visible: root.tooLong
            text: (root.t.language, root.t.sendTextTooLong)
            textFormat: Text.PlainText
            font.pixelSize: Kit.Theme.fontSmall
            color: Kit.Theme.errorColor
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
                objectName: "sendTextCancel"
                text: (root.t.language, root.t.commonCancel)
                flat: true
                onClicked: root.close()
            }
            Button {
                objectName: "sendTextSend"
                text: (root.t.language, root.t.sendTextButton)
                highlighted: true
                enabled: root.canSend
                onClicked: sender.send(root.device.id, root.device.name || "", field.text)
            }
        }
    }
    onOpened: field.forceActiveFocus()
}
