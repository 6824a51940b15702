import QtQuick
import Tavelo.App
import QtQuick.Window

// Takes no space and draws nothing: after the shell's first frame it runs the steps registered with
// Providers.notificationSteps (update notifications, then the incoming-alert notifier).
Item {
    id: root

    objectName: "notificationHost"
    width: 0
    height: 0
    visible: false

    Connections {
        target: root.Window.window
        enabled: !Providers.notificationSteps.ran
        function onFrameSwapped() { Qt.callLater(() => Providers.notificationSteps.run()) }
    }
}
