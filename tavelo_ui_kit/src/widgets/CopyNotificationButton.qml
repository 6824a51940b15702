import QtQuick
import Tavelo.Kit

// Copies a notice as plain text (title, description, "HH:mm"); shows the copied icon and tooltip for one second.
ToastIconAction {
    id: root

    property QtObject notification
    property bool copied: false

    objectName: "toastCopy"
    glyph: copied ? "\u2713" : "\u2398"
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
}
