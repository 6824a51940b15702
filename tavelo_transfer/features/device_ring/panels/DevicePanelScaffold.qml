import QtQuick
import QtQuick.Controls
import Tavelo.App

// The frame of a ring detail panel: the toolbar with the title and the close button, and the panel's items in a
// column that scrolls under it (20 px from every edge). Until `ready`, a spinner stands in for both.
//   DevicePanelScaffold { title: "This device"; onCloseClicked: closeRequested(); InfoRow { width: bodyWidth } }
Item {
    id: root

    property string title
    property bool ready: true
    property alias bodySpacing: body.spacing
    property alias bodyVisible: body.visible
    readonly property real bodyWidth: body.width
    readonly property alias spinner: spinner
    default property alias content: body.data

    signal closeClicked()

    BusyIndicator {
        id: spinner
        anchors.centerIn: parent
        visible: !root.ready
        running: visible
    }

    PageToolbar {
        id: toolbar
        objectName: "panelToolbar"
        visible: root.ready
        width: root.width
        title: root.title
        closable: true
        closeTooltip: Providers.texts ? (Providers.texts.language, Providers.texts.commonClose) : ""
        onClose: root.closeClicked()
    }

    Flickable {
        id: flick
        visible: root.ready
        anchors.top: toolbar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentHeight: body.height + 40
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: body
            x: 20
            y: 20
            width: flick.width - 40
        }
    }
}
