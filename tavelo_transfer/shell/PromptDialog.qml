import QtQuick
import QtQuick.Controls
import Tavelo.Kit
import Tavelo.App

// The frame of a dialog that asks for one thing: the title over the content (the page's own), Cancel and the action
// button at the bottom right. Cancel emits cancelTriggered and closes; the action button emits actionTriggered and
// leaves closing to the page. Escape and a click outside close it.
//   PromptDialog { title: t.deviceLocalRenameTitle; actionText: t.commonSave; onActionTriggered: save()
//                  contentItem: TextField { ... } }
Dialog {
    id: root

    property string actionText
    property bool actionEnabled: true
    // The buttons' object names, which the screen tests look them up by.
    property string cancelObjectName
    property string actionObjectName
    // A long title wraps instead of ending in an ellipsis.
    property bool wrapTitle: false
    // The texts (AppLocalizations) of the Cancel button; a page may hand in its own.
    property AppTexts texts: Providers.texts

    signal cancelTriggered()
    signal actionTriggered()

    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: parent
    padding: 20

    background: Rectangle {
        color: Theme.surfaceColor
        border.color: Theme.borderColor
        radius: Theme.borderRadiusLg
    }
    header: Text {
        text: root.title
        textFormat: Text.PlainText
        wrapMode: root.wrapTitle ? Text.Wrap : Text.NoWrap
        elide: root.wrapTitle ? Text.ElideNone : Text.ElideRight
        padding: 20
        bottomPadding: 0
        font.pixelSize: Theme.fontSubtitle
        font.weight: Font.DemiBold
        color: Theme.textPrimary
    }
    footer: Item {
        implicitHeight: 56
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            Button {
                objectName: root.cancelObjectName
                flat: true
                text: root.texts ? (root.texts.language, root.texts.commonCancel) : "Cancel"
                onClicked: {
                    root.cancelTriggered()
                    root.close()
                }
            }
            Button {
                objectName: root.actionObjectName
                highlighted: true
                enabled: root.actionEnabled
                text: root.actionText
                onClicked: root.actionTriggered()
            }
        }
    }
}
