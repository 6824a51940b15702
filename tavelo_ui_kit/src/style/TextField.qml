import QtQuick
import QtQuick.Templates as T
import Tavelo.Kit

// Text fields of the kit's look: filled with the page background, corner radius 2, no border until focused
// (1.5 px in the accent, drawn inside); a field whose text the validator rejects shows the error border. The
// right mouse button opens the edit menu.
T.TextField {
    id: control

    readonly property bool error: !acceptableInput && length > 0

    implicitWidth: implicitBackgroundWidth + leftInset + rightInset
                   || Math.max(contentWidth, placeholder.implicitWidth) + leftPadding + rightPadding
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding,
                             placeholder.implicitHeight + topPadding + bottomPadding)

    leftPadding: ControlTheme.inputPaddingH
    rightPadding: ControlTheme.inputPaddingH
    topPadding: ControlTheme.inputPaddingV
    bottomPadding: ControlTheme.inputPaddingV
    font.pixelSize: ControlTheme.inputTextSize
    color: enabled ? ControlTheme.inputText : Theme.textHint
    selectionColor: ControlTheme.selectionColor
    selectedTextColor: ControlTheme.inputText
    placeholderTextColor: ControlTheme.inputHint
    verticalAlignment: TextInput.AlignVCenter
    selectByMouse: true

    Text {
        id: placeholder
        x: control.leftPadding
        y: control.topPadding
        width: control.width - (control.leftPadding + control.rightPadding)
        height: control.height - (control.topPadding + control.bottomPadding)
        text: control.placeholderText
        font.pixelSize: ControlTheme.inputHintSize
        color: control.placeholderTextColor
        verticalAlignment: control.verticalAlignment
        visible: !control.length && !control.preeditText
        elide: Text.ElideRight
    }

    background: Rectangle {
        objectName: "fieldBackground"
        implicitWidth: 200
        implicitHeight: 30
        radius: ControlTheme.inputRadius
        color: ControlTheme.inputFill
        border.width: (ControlTheme.revision, ControlTheme.inputBorderWidth(control.activeFocus, control.error))
        border.color: (ControlTheme.revision, ControlTheme.inputBorderColor(control.activeFocus, control.error))
    }

    EditContextMenu {
        target: control
    }
}
