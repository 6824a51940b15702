import QtQuick
import QtQuick.Controls
import Tavelo.Kit
import Tavelo.App
import Tavelo.Usb

// Asks for a name (rename, new folder): one field 360 wide, focused and filled with `initial`, its base name selected
// so that typing keeps the extension. Cancel, Escape or a click outside answer null; the `action` button and Return
// answer the text without surrounding blanks. Each opening answers once, through `finished` and `done`.
Dialog {
    id: root

    property string label
    property string initial
    property string action
    property var done
    // The texts (AppLocalizations); the page hands in its own.
    property QtObject texts: Providers.texts
    property bool _answered: false
    readonly property alias field: field

    signal finished(var result)

    function answer(result) {
        if (_answered)
            return
        _answered = true
        finished(result)
        if (typeof done === "function")
            done(result)
    }
    function submit() {
        answer(UsbViewRules.submittedName(field.text))
        close()
    }

    modal: true
    focus: true
    dim: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: parent
    width: 360 + leftPadding + rightPadding
    padding: 20

    background: Rectangle {
        color: Theme.surfaceColor
        border.color: Theme.borderColor
        radius: Theme.borderRadiusLg
    }
    header: Text {
        text: root.title
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        padding: 20
        bottomPadding: 0
        font.pixelSize: Theme.fontSubtitle
        font.weight: Font.DemiBold
        color: Theme.textPrimary
    }
    contentItem: Column {
        spacing: 6
        Text {
            text: root.label
            textFormat: Text.PlainText
            font.pixelSize: Theme.fontSmall
            color: Theme.textSecondary
        }
        TextField {
            id: field
            objectName: "nameField"
            width: 360
            selectByMouse: true
            onAccepted: root.submit()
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
                objectName: "nameCancel"
                text: root.texts ? root.texts.commonCancel : "Cancel"
                flat: true
                onClicked: { root.answer(null); root.close() }
            }
            Button {
                objectName: "nameAction"
                text: root.action
                highlighted: true
                onClicked: root.submit()
            }
        }
    }
    onAboutToShow: {
        _answered = false
        field.text = initial
    }
    onOpened: {
        field.forceActiveFocus()
        field.select(0, UsbViewRules.nameSelectionLength(initial))
    }
    onClosed: answer(null)
}
