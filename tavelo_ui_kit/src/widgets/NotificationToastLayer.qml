import QtQuick
import QtQuick.Controls
import Tavelo.Kit

// The toasts of the process-wide hub, bottom right (16 px from the edges, at most 400 px wide, oldest at the top),
// in a popup that lies above every other popup of the window, modal dialogs included. It takes the clicks on the
// toasts but never the keyboard focus, so an open dialog keeps it.
Popup {
    id: layer

    // Popups opened from the toasts (the edit menu) go above this.
    readonly property real layerZ: 1000000

    objectName: "notificationToastLayer"
    parent: Overlay.overlay
    z: layerZ
    modal: false
    dim: false
    focus: false
    closePolicy: Popup.NoAutoClose
    padding: 0
    background: null
    visible: stack.count > 0
    width: parent ? Math.min(parent.width - 32, 400) : 0
    height: column.implicitHeight
    x: parent ? parent.width - 16 - width : 0
    y: parent ? parent.height - 16 - height : 0

    enter: null
    exit: null

    contentItem: Column {
        id: column
        spacing: 8

        Repeater {
            id: stack
            model: NotificationHub.toastModel

            TvNotificationToast {
                objectName: "toast" + notificationId
                width: column.width
                notification: model.notification
                menuZ: layer.layerZ + 1
            }
        }
    }
}
