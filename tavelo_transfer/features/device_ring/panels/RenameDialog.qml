import QtQuick
import QtQuick.Controls
import Tavelo.Kit
import Tavelo.App

// Renames this computer: one field filled with the current name and focused, Cancel and Save. Save hands the text to
// `saveName`, which answers whether it took it (a name empty once trimmed is refused): only then the dialog closes.
// A click outside or Escape closes it.
PromptDialog {
    id: root

    readonly property alias field: field

    // function (text) -> bool
    property var saveName: function (text) { return false }

    function save() {
        if (root.saveName(field.text))
            close()
    }

    objectName: "renameDialog"
    width: 360 + leftPadding + rightPadding
    title: (texts.language, texts.deviceLocalRenameTitle)
    cancelObjectName: "renameCancel"
    actionObjectName: "renameSave"
    actionText: (texts.language, texts.commonSave)
    onActionTriggered: save()

    contentItem: Column {
        spacing: 6
        Text {
            text: (root.texts.language, root.texts.deviceLocalRenameLabel)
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
}
