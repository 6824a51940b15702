import QtQuick
import Tavelo.Kit

// Copies a notice as plain text (title, description, "HH:mm"); shows the copied icon and tooltip for one second.
ToastIconAction {
    id: root

    property QtObject notification
    property bool copied: false

    objectName: "toastCopy"
    glyph: copied ? "\u2713" : ""
    tooltip: copied ? KitTexts.copiedLabel : KitTexts.copyLabel

    onClicked: {
        if (!notification || !Clipboard.setText(notification.plainText()))
            return
        copied = true
        reset.restart()
    }
    Timer {
        id: reset
        interval: 1000
        onTriggered: root.copied = false
    }

    // The copy icon: two overlapping sheets.
    Item {
        anchors.centerIn: parent
        visible: !root.copied
        width: 12
        height: 12
        Rectangle {
            x: 3
            width: 9
            height: 9
            radius: 1.5
            color: "transparent"
            border.width: 1.2
            border.color: root.theme.textSecondary
        }
        Rectangle {
            y: 3
            width: 9
            height: 9
            radius: 1.5
            color: root.theme.surfaceColor
            border.width: 1.2
            border.color: root.theme.textSecondary
        }
    }
}
