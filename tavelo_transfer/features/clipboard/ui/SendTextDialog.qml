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
PromptDialog {
    id: root

    // The device the text goes to: { id, name }.
    property var device
    property string initialText
    readonly property bool tooLong: ClipboardViews.tooLong(field.text)
    readonly property bool canSend: !sender.sending && field.text.length > 0 && !tooLong

    objectName: "sendTextDialog"
    title: (texts.language, texts.sendTextTitle(root.device ? (root.device.name || "") : ""))
    cancelObjectName: "sendTextCancel"
    actionObjectName: "sendTextSend"
    actionText: (texts.language, texts.sendTextButton)
    actionEnabled: root.canSend
    onActionTriggered: sender.send(root.device.id, root.device.name || "", field.text)

    TextSender {
        id: sender
        onSent: {
            if (root.opened) {
                Kit.AppNotification.success(root.texts.textSentSnackbar(root.device.name || ""))
                root.close()
            }
        }
        onFailed: (error) => {
            if (root.opened)
                Kit.AppNotification.error(root.texts.textSendFailedSnackbar(error))
        }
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
                placeholderText: (root.texts.language, root.texts.sendTextHint)
                focus: true
                font.pixelSize: Kit.Theme.fontBody
            }
        }
        Text {
            objectName: "sendTextError"
            visible: root.tooLong
            text: (root.texts.language, root.texts.sendTextTooLong)
            textFormat: Text.PlainText
            font.pixelSize: Kit.Theme.fontSmall
            color: Kit.Theme.errorColor
        }
    }
    onOpened: field.forceActiveFocus()
}
