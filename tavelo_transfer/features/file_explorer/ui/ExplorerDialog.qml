import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavelo.Kit
import Tavelo.App

// The pane's modal dialogs: Delete (a question), Rename and New folder (a text field, focused; Enter or the
// action accepts, but never an empty text; the text is taken as typed). "Cancel" closes without action.
PromptDialog {
    id: root

    property string message
    property bool withField: false
    property string fieldLabel
    property alias fieldText: field.text
    // Set by the delete question; the action button keeps the usual look.
    property bool danger: false
    signal confirmed(string text)

    function tryAccept() {
        if (withField && field.text === "")
            return
        root.confirmed(field.text)
        root.close()
    }

    width: 360
    closePolicy: Popup.CloseOnEscape
    cancelObjectName: "dialogCancel"
    actionObjectName: "dialogAction"
    onActionTriggered: root.tryAccept()
    onOpened: if (withField) { field.forceActiveFocus(); field.selectAll() }

    // The explorer's dialogs sit on its cards' tone.
    background: Rectangle {
        radius: Theme.borderRadiusMd
        color: Providers.tones ? Providers.tones.cardTone : Theme.surfaceColor
        border.color: Theme.borderColor
    }
    contentItem: ColumnLayout {
        spacing: 8
        Text {
            objectName: "dialogMessage"
            visible: root.message !== ""
            Layout.fillWidth: true
            text: ShownText.of(root.message)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Theme.fontBody
            color: Theme.textSecondary
        }
        Text {
            visible: root.withField
            text: root.fieldLabel
            textFormat: Text.PlainText
            font.pixelSize: Theme.fontSmall
            color: Theme.textSecondary
        }
        TextField {
            id: field
            objectName: "dialogField"
            visible: root.withField
            Layout.fillWidth: true
            placeholderText: root.fieldLabel
            onAccepted: root.tryAccept()
        }
    }
}
