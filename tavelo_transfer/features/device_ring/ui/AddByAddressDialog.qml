import QtQuick
import QtQuick.Controls
import Tavelo.Kit as Kit
import Tavelo.App
import Tavelo.DeviceRing

// Looks for a device at a typed address: the explanation, the field (disabled while looking, with the error under
// it), a running bar while looking, Cancel and Find. A found device is selected on the ring and the dialog closes
// with a notice. A click beside it or Cancel closes it at any time; a look still running is then dropped.
//   DeviceRingViews.showAddByAddressDialog(item)
PromptDialog {
    id: root

    readonly property alias model: model

    objectName: "addByAddressDialog"
    title: (texts.language, texts.addByAddressTitle)
    cancelObjectName: "addByAddressCancel"
    actionObjectName: "addByAddressFind"
    actionText: (texts.language, texts.addByAddressFind)
    actionEnabled: !model.busy
    onActionTriggered: model.find(field.text)

    AddByAddressModel {
        id: model
        onFound: root.close()
    }

    contentItem: Column {
        width: 420
        spacing: 10
        Text {
            width: 420
            text: (root.texts.language, root.texts.addByAddressBody)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Kit.Theme.fontBody
            color: Kit.Theme.textSecondary
        }
        TextField {
            id: field
            objectName: "addByAddressField"
            width: 420
            enabled: !model.busy
            placeholderText: (root.texts.language, root.texts.addByAddressHint)
            focus: true
            font.pixelSize: Kit.Theme.fontBody
            onAccepted: model.find(field.text)
        }
        Text {
            objectName: "addByAddressError"
            visible: model.error !== ""
            width: 420
            text: model.error
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 4
            font.pixelSize: Kit.Theme.fontSmall
            color: Kit.Theme.errorColor
        }
        ProgressBar {
            objectName: "addByAddressBusy"
            visible: model.busy
            width: 420
            indeterminate: true
        }
    }
    onOpened: field.forceActiveFocus()
}
