import QtQuick
import QtQuick.Controls
import Tavelo.Kit as Kit
import Tavelo.App
import Tavelo.Clipboard

// The clipboard page ("/clipboard"): the sync switch, then the texts (when there are any) and the clipboard
// history, newest first; a click on a row copies its content. Both lists empty: a centred hint.
Item {
    id: root

    property QtObject theme
    readonly property var clipboard: ClipboardViews.clipboard
    readonly property var texts: ClipboardViews.texts
    readonly property bool syncOn: clipboard ? clipboard.enabled : false
    readonly property var history: clipboard ? clipboard.history : null
    readonly property var messages: texts ? texts.messages : null
    readonly property int historyCount: history ? history.count : 0
    readonly property int messageCount: messages ? messages.count : 0
    readonly property AppTexts t: Providers.texts

    function copy(content) {
        clipboard.copyToClipboard(content)
        Kit.AppNotification.success(t.clipboardCopiedSnackbar)
    }

    PageToolbar {
        id: toolbar
        width: parent.width
        title: (root.t.language, root.t.clipboardTitle)
    }

    Kit.AppCard {
        id: card
        theme: root.theme || Kit.Theme
        anchors.top: toolbar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 20
        padding: 0
        height: tile.implicitHeight

        Kit.AppSettingTile {
            id: tile
            width: card.width
            theme: card.theme
            title: (root.t.language, root.syncOn ? root.t.clipboardSyncActive : root.t.clipboardSyncDisabled)
            subtitle: (root.t.language, root.syncOn ? root.t.clipboardSyncActiveDescription
                                                    : root.t.clipboardSyncDisabledDescription)
            trailing: Switch {
                objectName: "syncSwitch"
                checked: root.syncOn
                onToggled: {
                    checked = Qt.binding(() => root.syncOn)
                    root.clipboard.toggle()
                }
            }
        }
    }

    Column {
        objectName: "emptyClipboard"
        visible: root.historyCount === 0 && root.messageCount === 0
        anchors.centerIn: body
        spacing: 8

        GlyphImage {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "clipboard"
            size: 32
            color: Kit.Theme.textHint
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: (root.t.language, root.t.clipboardNoHistory)
            textFormat: Text.PlainText
            font.pixelSize: Kit.Theme.fontBodyLarge
            font.weight: Font.DemiBold
            color: Kit.Theme.textPrimary
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            horizontalAlignment: Text.AlignHCenter
            text: (root.t.language, root.syncOn ? root.t.clipboardNoHistoryEnabledHint
                                                : root.t.clipboardNoHistoryDisabledHint)
            textFormat: Text.PlainText
            font.pixelSize: Kit.Theme.fontBody
            color: Kit.Theme.textSecondary
        }
    }

    component Caption: Item {
        id: caption
        property string label
        property bool clearable
        signal clear()
        width: parent ? parent.width : 0
        height: 36
        Text {
            x: 20
            anchors.verticalCenter: parent.verticalCenter
            text: caption.label.toUpperCase()
            textFormat: Text.PlainText
            font.pixelSize: Kit.Theme.fontCaption
            font.weight: Font.DemiBold
            font.letterSpacing: 0.5
            color: Kit.Theme.textSecondary
        }
        Button {
            objectName: "clear_" + caption.label
            visible: caption.clearable
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            flat: true
            text: (Providers.texts.language, Providers.texts.commonClear)
            icon.source: "image://tinted/close/"
                         + String((Kit.ControlTheme.revision, Kit.ControlTheme.buttonForeground(Kit.ButtonKind.Flat, enabled))).substring(1)
            font.pixelSize: Kit.Theme.fontSmall
            onClicked: caption.clear()
        }
    }

    component Divider: Rectangle {
        width: parent ? parent.width : 0
        height: 1
        color: Kit.Theme.dividerColor
    }

    Flickable {
        id: body
        objectName: "clipboardList"
        anchors.top: card.bottom
        anchors.topMargin: 12
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: !(root.historyCount === 0 && root.messageCount === 0)
        contentHeight: lists.height + 16
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: lists
            width: body.width

            Caption {
                visible: root.messageCount > 0
                label: (root.t.language, root.t.clipboardTextsTitle)
                clearable: true
                onClear: root.texts.clear()
            }
            Repeater {
                model: root.messages
                delegate: Column {
                    required property var model
                    required property int index
                    width: lists.width
                    ClipboardEntryRow {
                        objectName: "textRow"
                        width: parent.width
                        origin: (root.t.language, model.received ? root.t.textReceivedFromRow(model.otherDevice)
                                                                     : root.t.textSentTo(model.otherDevice))
                        time: model.time
                        content: model.text
                        onTapped: root.copy(model.text)
                    }
                    Divider { visible: index < root.messageCount - 1 }
                }
            }
            Caption {
                label: (root.t.language, root.t.clipboardHistoryTitle)
                clearable: root.historyCount > 0
                onClear: root.clipboard.clearHistory()
            }
            Repeater {
                model: root.history
                delegate: Column {
                    required property var model
                    required property int index
                    width: lists.width
                    ClipboardEntryRow {
                        objectName: "historyRow"
                        width: parent.width
                        origin: model.fromDevice
                        time: model.time
                        content: model.content
                        onTapped: root.copy(model.content)
                    }
                    Divider { visible: index < root.historyCount - 1 }
                }
            }
        }
    }
}
