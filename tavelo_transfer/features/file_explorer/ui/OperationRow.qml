import QtQuick
import QtQuick.Controls
import Tavelo.Kit
import Tavelo.App

// One upload or download: its icon (green when completed, red when failed), the name, then while running a 3 px
// progress bar with the percentage and the bytes, else the status line (and "Saved to" for a completed download);
// the speed at the right while running; Cancel, or Retry and Dismiss, or Dismiss.
Rectangle {
    id: root

    required property var op
    signal cancelRequested()
    signal retryRequested()
    signal dismissRequested()

    implicitHeight: content.implicitHeight + 16
    color: "transparent"

    GlyphImage {
        id: icon
        objectName: "operationIcon"
        anchors { left: parent.left; leftMargin: 12; top: parent.top; topMargin: 10 }
        name: root.op.icon === "download" ? "download" : "upload"
        size: 16
        color: root.op.tone === "success" ? Theme.successColor : root.op.tone === "danger" ? Theme.dangerColor : Theme.textSecondary
    }
    Column {
        id: content
        anchors { left: icon.right; leftMargin: 10; right: trailing.left; rightMargin: 10; top: parent.top
                  topMargin: 8 }
        spacing: 3
        Text {
            objectName: "operationName"
            width: parent.width
            text: ShownText.of(root.op.name)
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: Theme.fontBody
            color: Theme.textPrimary
        }
        Row {
            visible: root.op.active
            width: parent.width
            spacing: 8
            ProgressBar {
                id: bar
                objectName: "operationBar"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - (percent.visible ? percent.implicitWidth + 8 : 0)
                height: 3
                from: 0
                to: 1
                value: root.op.progress
                indeterminate: !root.op.determinate
            }
            Text {
                id: percent
                objectName: "operationPercent"
                visible: root.op.percent !== ""
                text: root.op.percent
                textFormat: Text.PlainText
                font.pixelSize: Theme.fontCaption
                color: Theme.textSecondary
            }
        }
        Text {
            objectName: "operationBytes"
            visible: root.op.active && root.op.bytesLine !== ""
            text: root.op.bytesLine
            textFormat: Text.PlainText
            font.pixelSize: Theme.fontCaption
            color: Theme.textSecondary
        }
        Text {
            objectName: "operationStatus"
            visible: !root.op.active
            width: parent.width
            text: root.op.statusLine
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: Theme.fontCaption
            color: root.op.tone === "danger" ? Theme.dangerColor : Theme.textSecondary
        }
        Text {
            objectName: "operationSavedTo"
            visible: root.op.savedTo !== ""
            width: parent.width
            text: ShownText.of(root.op.savedTo)
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            maximumLineCount: 1
            font.pixelSize: Theme.fontCaption
            font.family: "monospace"
            color: Theme.textSecondary
        }
    }
    Row {
        id: trailing
        anchors { right: parent.right; rightMargin: 10; verticalCenter: parent.verticalCenter }
        spacing: 4
        Text {
            objectName: "operationSpeed"
            anchors.verticalCenter: parent.verticalCenter
            visible: root.op.active && root.op.speedText !== ""
            text: root.op.speedText
            textFormat: Text.PlainText
            font.pixelSize: Theme.fontCaption
            color: Theme.textSecondary
        }
        ExplorerIconButton {
            objectName: "cancelButton"
            visible: root.op.canCancel
            icon: "close"
            tooltip: "Cancel"
            onTapped: root.cancelRequested()
        }
        ExplorerIconButton {
            objectName: "retryButton"
            visible: root.op.canRetry
            icon: "refresh"
            tooltip: "Retry"
            onTapped: root.retryRequested()
        }
        ExplorerIconButton {
            objectName: "dismissButton"
            visible: root.op.canDismiss
            icon: "trash"
            tooltip: "Dismiss"
            onTapped: root.dismissRequested()
        }
    }
}
