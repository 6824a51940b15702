import QtQuick
import QtQuick.Controls
import Tavelo.Kit
import Tavelo.App

// The key-store notice of the device ring page: the identity service's notice as a warning alert, with the repair
// button under it while a corrupt key store may still be repaired. The repair result lasts as long as the page.
// `source` is the identity service's notice source (an IdentityNoticeSource); without one nothing is drawn.
Item {
    id: root
    objectName: "identity-reset-banner"

    property alias source: model.source
    readonly property alias model: model
    readonly property alias dialog: confirm

    implicitWidth: 400
    implicitHeight: model.shown ? column.implicitHeight + 12 : 0
    height: implicitHeight
    visible: model.shown

    IdentityResetBannerModel {
        id: model
    }

    Column {
        id: column
        x: 16
        y: 12
        width: Math.max(0, root.width - 32)
        spacing: 8

        AppAlert {
            objectName: "identityAlert"
            width: parent.width
            tone: AppAlertTone.Warning
            title: model.title
            message: model.message
        }
        // An outlined button.
        Button {
            id: repairButton
            objectName: "identity-repair-key-store"
            visible: model.repairButton
            text: Providers.texts ? Providers.texts.identityCorruptRepairButton : "Repair key store"
            onClicked: confirm.open()
            leftPadding: 14
            rightPadding: 14
            topPadding: 6
            bottomPadding: 6
            contentItem: Text {
                text: repairButton.text
                textFormat: Text.PlainText
                font.pixelSize: Theme.fontSmall
                font.weight: Font.Medium
                color: Theme.textPrimary
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                radius: Theme.borderRadiusSm
                color: repairButton.down ? Theme.pressOverlay
                                         : (repairButton.hovered ? Theme.hoverOverlay : "transparent")
                border.color: Theme.borderColorStrong
            }
        }
    }

    ConfirmDialog {
        id: confirm
        objectName: "identityRepairDialog"
        parent: Overlay.overlay
        title: Providers.texts ? Providers.texts.identityCorruptConfirmTitle : ""
        message: Providers.texts ? Providers.texts.identityCorruptConfirmMessage : ""
        confirmLabel: Providers.texts ? Providers.texts.identityCorruptConfirmAction : "Repair"
        confirmKey: "identity-repair-confirm"
        onFinished: confirmed => {
            if (confirmed && model.shown)
                model.repair()
        }
    }
}
