import QtQuick
import QtQuick.Controls
import Tavelo.Kit

// A saved installer: where it is, how to install it, and for a package the command to copy into a terminal.
Column {
    id: root

    property QtObject presenter
    property var labels: ({}) // savedTitle, copy, copied, showInFolder, downloadAnotherFormat
    property string path
    property bool copied: false
    readonly property string command: presenter ? presenter.installCommand(path) : ""

    signal showInFolder()
    signal downloadAnother()

    spacing: 12

    AppAlert {
        width: root.width
        tone: AppAlertTone.Success
        title: root.labels.savedTitle || ""
        message: root.path
    }
    Text {
        objectName: "update-saved-instruction"
        width: root.width
        text: root.presenter ? root.presenter.savedInstruction(root.path) : ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: Theme.fontBody
        color: Theme.textPrimary
    }
    Rectangle {
        objectName: "update-saved-command-box"
        visible: root.command !== ""
        width: root.width
        height: commandRow.implicitHeight + 16
        color: Theme.pageBackground

        Rectangle {
            width: 4
            height: parent.height
            color: Theme.borderColorStrong
        }
        Row {
            id: commandRow
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 22
            spacing: 8

            SelectableText {
                objectName: "update-saved-command"
                width: commandRow.width - copyButton.width - 8
                anchors.verticalCenter: parent.verticalCenter
                text: root.command
                font.family: "DejaVu Sans Mono"
                color: Theme.textPrimary
                font.pixelSize: Theme.fontSmall
                wrapMode: TextEdit.WrapAnywhere
            }
            Button {
                id: copyButton
                objectName: "update-saved-copy"
                flat: true
                text: root.copied ? (root.labels.copied || "") : (root.labels.copy || "")
                onClicked: {
                    Clipboard.setText(root.command)
                    root.copied = true
                }
            }
        }
    }
    Row {
        spacing: 8

        Button {
            objectName: "update-saved-show-in-folder"
            highlighted: true
            text: root.labels.showInFolder || ""
            onClicked: root.showInFolder()
        }
        Button {
            objectName: "update-saved-download-another"
            flat: true
            text: root.labels.downloadAnotherFormat || ""
            onClicked: root.downloadAnother()
        }
    }
}
