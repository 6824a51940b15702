import QtQuick
import QtQuick.Controls
import Tavelo.Kit

// The dialog of a user-started check. `presenter` (UpdateDialogPresenter) gives its body, which follows every change
// of the controller; "details", "download" and "openDownloadPage" are the opener's, the other buttons the
// controller's.
TvDialog {
    id: dialog

    property QtObject presenter
    readonly property var body: presenter ? presenter.check : ({})

    signal details()
    signal download()
    signal openDownloadPage()

    function runAction(name) {
        switch (name) {
        case "close": dialog.closeRequested(); break
        case "details": dialog.details(); break
        case "download": dialog.download(); break
        case "openDownloadPage": dialog.openDownloadPage(); break
        default: dialog.presenter.run(name)
        }
    }

    title: presenter ? presenter.checkTitle : ""
    icon: body.icon === "alert" ? "\u26A0" : body.icon === "managed" ? "\u2139" : "\u2713"
    iconColor: body.errorTone ? Theme.statusError : Theme.textSecondary
    initialWidth: 560
    initialHeight: 260
    minimumWidth: 360
    minimumHeight: 220
    resizable: false
    onCloseRequested: dialog.close()

    actions: [
        Repeater {
            model: dialog.body.buttons || []

            Button {
                required property var modelData
                objectName: modelData.key
                text: modelData.label
                highlighted: modelData.filled
                onClicked: dialog.runAction(modelData.action)
            }
        }
    ]

    Flickable {
        objectName: "update-check-body"
        anchors.fill: parent
        anchors.margins: 20
        contentHeight: column.implicitHeight
        clip: true

        Column {
            id: column
            width: parent.width
            spacing: 6

            ProgressRing {
                visible: dialog.body.spinner === true
                color: Theme.primaryColor
            }
            Text {
                objectName: "update-dialog-title"
                width: parent.width
                visible: text !== ""
                text: dialog.body.title || ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Theme.fontBodyLarge
                font.weight: Font.DemiBold
                color: Theme.textPrimary
            }
            Text {
                objectName: dialog.body.icon === "managed" ? "update-dialog-managed-by-system" : "update-dialog-message"
                width: parent.width
                visible: text !== ""
                text: dialog.body.message || ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Theme.fontBody
                color: Theme.textSecondary
            }
            ProgressBar {
                objectName: "update-dialog-progress"
                width: parent.width
                visible: dialog.body.showProgress === true
                from: 0
                to: 1
                value: dialog.body.progress || 0
            }
            Text {
                objectName: "update-dialog-percent"
                visible: dialog.body.showProgress === true
                text: dialog.body.percentText || ""
                textFormat: Text.PlainText
                font.pixelSize: Theme.fontSmall
                color: Theme.textSecondary
            }
            Text {
                objectName: "update-dialog-hint"
                width: parent.width
                visible: text !== ""
                text: dialog.body.hint || ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Theme.fontSmall
                color: Theme.textHint
            }
        }
    }
}
