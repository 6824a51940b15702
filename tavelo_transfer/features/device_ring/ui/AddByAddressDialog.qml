import QtQuick
import QtQuick.Controls
import Tavelo.Kit as Kit
import Tavelo.App
import Tavelo.DeviceRing

// Looks for a device at a typed address: the explanation, the field (disabled while looking, with the error under
// it), a running bar while looking, Cancel and Find. A found device is selected on the ring and the dialog closes
// with a notice. A click beside it or Cancel closes it at any time; a look still running is then dropped.
//   DeviceRingViews.showAddByAddressDialog(item)
Dialog {
    id: root

    readonly property var t: Providers.texts
    readonly property alias model: model

    objectName: "addByAddressDialog"
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: parent
    padding: 20
    title: (t.language, t.addByAddressTitle)

    AddByAddressModel {
        id: model
        onFound: root.close()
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
        width: 420
        spacing: 10
        Text {
            width: 420
            text: (root.t.language, root.t.addByAddressBody)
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
            placeholderText: (root.t.language, root.t.addByAddressHint)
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
    footer: Item {
        implicitHeight: 56
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            Button {
                objectName: "addByAddressCancel"
                text: (root.t.language, root.t.commonCancel)
                flat: true
                onClicked: root.close()
            }
            Button {
                objectName: "addByAddressFind"
                text: (root.t.language, root.t.addByAddressFind)
                highlighted: true
                enabled: !model.busy
                onClicked: model.find(field.text)
            }
        }
    }
    onOpened: field.forceActiveFocus()
}
