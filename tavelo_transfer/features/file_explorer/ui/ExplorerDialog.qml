import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavelo.Kit
import Tavelo.App

// The pane's modal dialogs: Delete (a question), Rename and New folder (a text field, focused; Enter or the
// action accepts, but never an empty text; the text is taken as typed). "Cancel" closes without action.
Dialog {
    id: root

    property string message
    property bool withField: false
    property string fieldLabel
    property alias fieldText: field.text
    property string actionText
    property bool danger: false
    signal confirmed(string text)

    function tryAccept() {
        if (withField && field.text === "")
            return
        root.confirmed(field.text)
        root.close()
    }

    modal: true
    anchors.centerIn: parent
    width: 360
    padding: 20
    closePolicy: Popup.CloseOnEscape
    onOpened: if (withField) { field.forceActiveFocus(); field.selectAll() }

    background: Rectangle {
        radius: Theme.borderRadiusMd
        color: Providers.tones ? Providers.tones.cardTone : Theme.surfaceColor
        border.color: Theme.borderColor
    }
    header: Text {
        leftPadding: 20
        topPadding: 18
        text: root.title
        textFormat: Text.PlainText
        font.pixelSize: Theme.fontSubtitle
        font.weight: Font.DemiBold
        color: Theme.textPrimary
    }
    contentItem: ColumnLayout {
        spacing: 8
        Text {
            objectName: "dialogMessage"
            visible: root.message !== ""
            Layout.fillWidth: true
            text: root.message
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
        RowLayout {
            Layout.topMargin: 8
            Layout.alignment: Qt.AlignRight
            spacing: 8
            Button {
                objectName: "dialogCancel"
                text: "Cancel"
                flat: true
                onClicked: root.close()
            }
            Button {
                objectName: "dialogAction"
                text: root.actionText
                highlighted: true
                onClicked: root.tryAccept()
            }
        }
    }
}
