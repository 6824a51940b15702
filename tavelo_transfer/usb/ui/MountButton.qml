import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Tavelo.Kit
import Tavelo.App
import Tavelo.Usb

// The mount controls of one phone in the USB section's slot: mount, open and unmount its drive, open its explorer
// page, and the notes that say why the phone cannot be used or why the mount failed. Everything it shows comes from
// its MountButtonController.
Column {
    id: root

    property QtObject theme: Theme
    property string serial
    property string name
    // The CableDeviceState index that the section already explains; -1 for none.
    property int cableState: -1
    property string language: "en"
    readonly property alias controller: controller

    spacing: 10

    MountButtonController {
        id: controller
        serial: root.serial
        name: root.name
        cableState: root.cableState
        language: root.language
        shown: root.visible && root.Window.window !== null
    }

    // The automatic mount runs once, after the first frame that shows the controls.
    Connections {
        target: root.Window.window
        enabled: target !== null
        function onFrameSwapped() {
            enabled = false
            controller.firstFrameShown()
        }
    }

    Column {
        objectName: "mountedControls"
        visible: controller.showMountControls && controller.mounted
        width: root.width
        spacing: 10

        StatusDot {
            objectName: "mountedStatus"
            width: root.width
            label: controller.mountedText
            color: controller.mountedColor
        }
        Row {
            spacing: 8
            Button {
                id: openButton
                objectName: "openButton"
                highlighted: true
                text: controller.openText
                icon.source: "image://tinted/folder/"
                             + String((ControlTheme.revision,
                                       ControlTheme.buttonForeground(ButtonKind.Filled, enabled))).substring(1)
                onClicked: controller.reveal()
            }
            OutlinedButton {
                objectName: "unmountButton"
                height: openButton.height
                text: controller.unmountText
                onClicked: controller.unmount()
            }
        }
    }

    Button {
        id: mountButton
        objectName: "mountButton"
        visible: controller.showMountControls && !controller.mounted
        highlighted: true
        enabled: controller.mountEnabled
        text: controller.mountText
        onClicked: controller.mount()
        contentItem: Row {
            spacing: mountButton.spacing
            ProgressRing {
                objectName: "mountProgress"
                visible: controller.busy
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
                strokeWidth: 2
                color: mountButton.icon.color
            }
            Image {
                visible: !controller.busy
                anchors.verticalCenter: parent.verticalCenter
                source: "image://tinted/cable/" + String(mountButton.icon.color).substring(1)
                sourceSize: Qt.size(16, 16)
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: mountButton.text
                textFormat: Text.PlainText
                font: mountButton.font
                color: mountButton.icon.color
                elide: Text.ElideRight
            }
        }
    }

    OutlinedButton {
        objectName: "explorerButton"
        text: controller.explorerText
        onClicked: {
            // The root's host opens the page when there is one, so that the page outlives this panel.
            const hosted = controller.explorerHosted()
            controller.openExplorer()
            if (!hosted)
                root.openExplorerPage()
        }
    }

    // Pushes the phone's explorer page over the window (without a host: it goes with this control).
    function openExplorerPage() {
        const popup = explorerPage.createObject(root, { serial: root.serial, name: root.name })
        popup.open()
        return popup
    }
    Component {
        id: explorerPage
        AndroidExplorerPopup {}
    }

    AppAlert {
        objectName: "unavailableNote"
        visible: controller.noteVisible
        width: root.width
        theme: root.theme
        tone: controller.noteTone
        title: controller.noteTitle
        message: controller.noteText
    }

    AppAlert {
        objectName: "failureNote"
        visible: controller.failureVisible
        width: root.width
        theme: root.theme
        tone: AppAlertTone.Error
        title: controller.failureTitle
        message: controller.failureText
    }
}
