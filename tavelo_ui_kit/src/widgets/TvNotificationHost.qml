import QtQuick
import Tavelo.Kit

// Wraps the application's root view, which it shows unchanged, and shows the notices posted through
// AppNotification as toasts above everything in its window. It writes `history` (whether the hub records notices;
// the application passes false) and `spacing` into the hub when created and whenever they change.
//
//     TvNotificationHost { anchors.fill: parent; history: false; spacing: 16; RootPage { anchors.fill: parent } }
Item {
    id: host

    property bool history: true
    property real spacing: 16
    default property alias content: box.data
    // The popup that shows the toasts (for tests).
    readonly property alias toastLayer: layer

    implicitWidth: box.childrenRect.width
    implicitHeight: box.childrenRect.height

    function _configure() {
        NotificationHub.keepHistory = host.history
        NotificationHub.spacing = host.spacing
    }
    onHistoryChanged: _configure()
    onSpacingChanged: _configure()
    Component.onCompleted: _configure()

    Item {
        id: box
        anchors.fill: parent
    }
    NotificationToastLayer {
        id: layer
    }
}
