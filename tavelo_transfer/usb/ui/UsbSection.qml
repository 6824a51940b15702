import QtQuick
import Tavelo.Kit
import Tavelo.Usb

// The "Connected by USB" block at the foot of a device's detail panel. Everything it shows comes from its
// UsbSectionModel; the mount controls go into its slot (its default property).
Column {
    id: root

    property QtObject theme: Theme
    property UsbSectionModel model: UsbSectionModel {}
    default property alias mountControls: mountSlot.data
    readonly property int labelWidth: 104

    spacing: 10

    Column {
        width: root.width
        spacing: 6

        Text {
            objectName: "usbHeading"
            width: parent.width
            text: root.model.heading
            textFormat: Text.PlainText
            font.pixelSize: Theme.fontBody
            font.weight: Font.DemiBold
            color: root.theme.textPrimary
        }
        Rectangle {
            objectName: "usbDivider"
            width: parent.width
            height: 1
            color: root.theme.borderColor
        }
    }

    AppAlert {
        objectName: "usbLeadNote"
        visible: root.model.leadNote !== ""
        width: root.width
        theme: root.theme
        tone: AppAlertTone.Info
        message: root.model.leadNote
    }

    Column {
        objectName: "usbRows"
        visible: root.model.rows.count > 0
        width: root.width
        spacing: 6

        Repeater {
            model: root.model.rows

            delegate: Row {
                required property var model
                objectName: "usbRow_" + model.key
                width: root.width

                Text {
                    width: root.labelWidth
                    rightPadding: 8
                    text: model.label
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: Theme.fontSmall
                    color: root.theme.textSecondary
                }
                Text {
                    objectName: "value"
                    width: root.width - root.labelWidth
                    text: model.value
                    textFormat: Text.PlainText
                    wrapMode: Text.WrapAnywhere
                    font.pixelSize: Theme.fontSmall
                    font.family: model.monospace ? root.model.fixedFontFamily : Qt.application.font.family
                    color: root.theme.textPrimary
                }
            }
        }
    }

    AppAlert {
        objectName: "usbClosingNote"
        width: root.width
        theme: root.theme
        tone: AppAlertTone.Info
        message: root.model.closingNote
    }

    Item {
        id: mountSlot
        objectName: "mountSlot"
        visible: root.model.showMount
        width: root.width
        height: childrenRect.height
    }
}
