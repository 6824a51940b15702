import QtQuick
import QtQuick.Templates as T
import Tavelo.Kit

// Drop-down lists: the field in the look of the kit's text fields, the list in the popup-menu surface.
T.ComboBox {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding,
                             implicitIndicatorHeight + topPadding + bottomPadding)

    leftPadding: ControlTheme.inputPaddingH
    rightPadding: ControlTheme.inputPaddingH + (indicator ? indicator.width + spacing : 0)
    topPadding: ControlTheme.inputPaddingV
    bottomPadding: ControlTheme.inputPaddingV
    spacing: 6
    hoverEnabled: true
    font.pixelSize: ControlTheme.inputTextSize

    delegate: MenuItem {
        required property int index
        required property var modelData
        width: ListView.view ? ListView.view.width : implicitWidth
        text: control.textRole ? (Array.isArray(control.model) ? modelData[control.textRole]
                                                               : model[control.textRole]) : modelData
        font.weight: control.currentIndex === index ? Font.DemiBold : Font.Normal
        highlighted: control.highlightedIndex === index
    }

    indicator: Text {
        x: control.width - width - ControlTheme.inputPaddingH
        y: (control.height - height) / 2
        text: "\u25BE"
        font.pixelSize: 12
        color: control.enabled ? Theme.textSecondary : Theme.textHint
    }

    contentItem: T.TextField {
        text: control.editable ? control.editText : control.displayText
        enabled: control.editable
        autoScroll: control.editable
        readOnly: control.down
        inputMethodHints: control.inputMethodHints
        validator: control.validator
        selectByMouse: control.selectTextByMouse
        font: control.font
        color: control.enabled ? ControlTheme.inputText : Theme.textHint
        selectionColor: ControlTheme.selectionColor
        selectedTextColor: ControlTheme.inputText
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        objectName: "comboBackground"
        implicitWidth: 160
        implicitHeight: 30
        radius: ControlTheme.inputRadius
        color: ControlTheme.inputFill
        border.width: (ControlTheme.revision, ControlTheme.inputBorderWidth(control.activeFocus || control.down, false))
        border.color: (ControlTheme.revision, ControlTheme.inputBorderColor(control.activeFocus || control.down, false))
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: control.hovered && !control.down ? Theme.hoverOverlay : "transparent"
        }
    }

    popup: T.Popup {
        y: control.height + 2
        width: control.width
        height: Math.min(contentItem.implicitHeight + topPadding + bottomPadding,
                         control.Window.height - topMargin - bottomMargin)
        topMargin: 6
        bottomMargin: 6
        padding: 4

        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: control.delegateModel
            currentIndex: control.highlightedIndex
            highlightMoveDuration: 0
            T.ScrollBar.vertical: ScrollBar {}
        }
        background: MenuSurface {}
    }
}
