import QtQuick
import QtQuick.Controls
import Tavelo.Kit
import Tavelo.App

// A modal confirmation: Cancel answers false, the confirm button true, and closing it any other way (a click
// outside it, Escape) false; each opening answers once. Dialogs.showConfirmDialog opens one with `done` and deletes
// it once closed; a page may also declare one and open() it.
Dialog {
    id: root

    property string message
    property string confirmLabel
    property string confirmKey
    property var done
    property bool _answered: false

    signal finished(bool confirmed)

    function answer(confirmed) {
        if (_answered)
            return
        _answered = true
        finished(confirmed)
        if (typeof done === "function")
            done(confirmed)
    }

    modal: true
    focus: true
    dim: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: parent
    width: Math.min(400, parent ? parent.width - 48 : 400)
    padding: 20

    background: Rectangle {
        color: Theme.surfaceColor
        border.color: Theme.borderColor
        radius: Theme.borderRadiusLg
    }
    // The wrapped texts take the dialog's width and give their height: they sit in items whose implicit size the
    // dialog reads, so that placing them never feeds back into the size they asked for.
    header: Item {
        implicitHeight: titleText.implicitHeight
        Text {
            id: titleText
            width: parent.width
            text: root.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            padding: 20
            bottomPadding: 0
            font.pixelSize: Theme.fontSubtitle
            font.weight: Font.DemiBold
            color: Theme.textPrimary
        }
    }
    contentItem: Item {
        implicitHeight: messageText.implicitHeight
        Text {
            id: messageText
            width: parent.width
            text: root.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Theme.fontBody
            lineHeight: 1.3
            color: Theme.textSecondary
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
                objectName: "confirmCancel"
                text: Providers.texts ? Providers.texts.commonCancel : "Cancel"
                flat: true
                onClicked: { root.answer(false); root.close() }
            }
            Button {
                objectName: root.confirmKey !== "" ? root.confirmKey : "confirmAccept"
                text: root.confirmLabel
                highlighted: true
                onClicked: { root.answer(true); root.close() }
            }
        }
    }
    onOpened: _answered = false
    onClosed: answer(false)
}
