import QtQuick
import QtQuick.Controls
import Tavelo.Kit
import Tavelo.App
import Tavelo.Usb

// Asks for a name (rename, new folder): one field 360 wide, focused and filled with `initial`, its base name selected
// so that typing keeps the extension. Cancel, Escape or a click outside answer null; the `action` button and Return
// answer the text without surrounding blanks. Each opening answers once, through `finished` and `done`.
PromptDialog {
    id: root

    property string label
    property string initial
    property string action
    // function (result), called once per opening like `finished`
    property var done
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

    width: 360 + leftPadding + rightPadding
    wrapTitle: true
    cancelObjectName: "nameCancel"
    actionObjectName: "nameAction"
    actionText: root.action
    onCancelTriggered: root.answer(null)
    onActionTriggered: root.submit()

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
