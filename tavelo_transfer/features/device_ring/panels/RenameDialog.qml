import QtQuick
import QtQuick.Controls
import Tavelo.Kit
import Tavelo.App

// Renames this computer: one field filled with the current name and focused, Cancel and Save. Save hands the text to
// `saveName`, which answers whether it took it (a name empty once trimmed is refused): only then the dialog closes.
// A click outside or Escape closes it.
Dialog {
    id: root

    readonly property var t: Providers.texts
    readonly property alias field: field

    // function (text) -> bool
    property var saveName: function (text) { return false }

    function save() {
        if (root.saveName(field.text))
            close()
    }

    objectName: "renameDialog"
    modal: true
    focus: true
    dim: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: parent
    width: 360 + leftPadding + rightPadding
    padding: 20
    title: (t.language, t.deviceLocalRenameTitle)

    background: Rectangle {
        color: Theme.surfaceColor
        border.color: Theme.borderColor
        radius: Theme.borderRadiusLg
    }
    header: Text {
        text: root.title
        textFormat: Text.PlainText
        padding: 20
        bottomPadding: 0
        font.pixelSize: Theme.fontSubtitle
        font.weight: Font.DemiBold
        color: Theme.textPrimary
    }
    contentItem: Column {
        spacing: 6
        Text {
            text: (root.t.language, root.t.deviceLocalRenameLabel)
            textFormat: Text.PlainText
            font.pixelSize: Theme.fontSmall
            color: Theme.textSecondary
        }
        TextField {
            id: field
            objectName: "renameField"
            width: 360
            selectByMouse: true
            onAccepted: root.save()
        }
    }
    footer: Item {
        implicitHeight: 56
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            Button {
                objectName: "renameCancel"
                flat: true
                text: (root.t.language, root.t.commonCancel)
                onClicked: root.close()
            }
            Button {
                objectName: "renameSave"
                highlighted: true
                text: (root.t.language, root.t.commonSave)
                onClicked: root.save()
            }
        }
    }
}
