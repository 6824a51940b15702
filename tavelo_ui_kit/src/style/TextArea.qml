import QtQuick
import QtQuick.Templates as T
import Tavelo.Kit

// Multi-line text in the look of the kit's text fields, with the right-click edit menu.
T.TextArea {
    id: control

    implicitWidth: Math.max(contentWidth + leftPadding + rightPadding,
                            implicitBackgroundWidth + leftInset + rightInset,
                            placeholder.implicitWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(contentHeight + topPadding + bottomPadding,
                             implicitBackgroundHeight + topInset + bottomInset,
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
    selectByMouse: true
    wrapMode: TextEdit.Wrap

    Text {
        id: placeholder
        x: control.leftPadding
        y: control.topPadding
        width: control.width - (control.leftPadding + control.rightPadding)
        text: control.placeholderText
        font.pixelSize: ControlTheme.inputHintSize
        color: control.placeholderTextColor
        visible: !control.length && !control.preeditText
        elide: Text.ElideRight
    }

    background: Rectangle {
        implicitWidth: 200
        implicitHeight: 60
        radius: ControlTheme.inputRadius
        color: ControlTheme.inputFill
        border.width: (ControlTheme.revision, ControlTheme.inputBorderWidth(control.activeFocus, false))
        border.color: (ControlTheme.revision, ControlTheme.inputBorderColor(control.activeFocus, false))
    }

    EditContextMenu {
        target: control
    }
}
