import QtQuick
import Tavelo.App
import QtQuick.Window

// Takes no space and draws nothing: after the shell's first frame it hosts the update notification (which follows
// the current update controller while this item exists) and, once the notification service is ready, runs the
// steps registered with Providers.notificationSteps (the incoming-alert notifier).
Item {
    id: root

    property bool hosting: false

    objectName: "notificationHost"
    width: 0
    height: 0
    visible: false

    function host() {
        if (Providers.appUpdate)
            Providers.appUpdate.hostNotifications(root, () => Providers.notificationSteps.run())
        else
            Providers.notificationSteps.run()
    }

    Connections {
        target: root.Window.window
        enabled: !root.hosting
        function onFrameSwapped() {
            root.hosting = true
            Qt.callLater(root.host)
        }
    }
    Component.onDestruction: if (Providers.appUpdate) Providers.appUpdate.releaseNotifications(root)
}
