import QtQuick
import QtQuick.Templates as T
import Tavelo.Kit

// The kit's resizable dialog frame, shown modal by its caller, who closes it in `closeRequested` (the close
// button and Escape without modifiers ask; the frame never closes itself). Its box keeps 40 px from the window's
// edges: the shown size is the stored size clamped to [minimum, window - 80] on every layout, so it grows back when
// the window grows; the stored size starts at the initial size when first shown and follows the resize handles.
//
//     TvDialog { id: d; title: "Download"; initialWidth: 580; initialHeight: 460; minimumWidth: 420;
//                minimumHeight: 320; resizable: true; onCloseRequested: d.close()
//                actions: [ Button { text: "Cancel"; onClicked: d.close() } ]
//                Text { text: "…" } }
T.Popup {
    id: dialog

    property string icon
    property color iconColor: Theme.iconColor
    property string title
    default property alias content: contentBox.data
    property list<Item> actions
    property real initialWidth: 560
    property real initialHeight: 260
    property real minimumWidth: 360
    property real minimumHeight: 220
    property bool resizable: false
    // The size the handles set; the shown size is this clamped to the window.
    property size storedSize: Qt.size(0, 0)
    readonly property size windowSize: parent ? Qt.size(parent.width, parent.height) : Qt.size(0, 0)
    readonly property size shownSize: DialogRules.shown(storedSize, Qt.size(minimumWidth, minimumHeight), windowSize)
    property bool _sized: false

    signal closeRequested()

    parent: T.Overlay.overlay
    modal: true
    focus: true
    closePolicy: T.Popup.NoAutoClose
    padding: 0
    margins: -1
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0
    width: shownSize.width
    height: shownSize.height
    background: null

    onAboutToShow: {
        if (!_sized) {
            _sized = true
            storedSize = Qt.size(initialWidth, initialHeight)
        }
    }

    T.Overlay.modal: Rectangle { color: ControlTheme.modalDim }

    contentItem: FocusScope {
        id: scope
        focus: true

        Keys.onPressed: function(event) {
            if (event.key === Qt.Key_Escape && event.modifiers === Qt.NoModifier) {
                event.accepted = true
                dialog.closeRequested()
            }
        }

        KitShadow {
            anchors.fill: box
            radius: box.radius
            offsetY: 4
            blur: 16
            color: Qt.rgba(0, 0, 0, 0.20)
        }
        KitShadow {
            anchors.fill: box
            radius: box.radius
            offsetY: 2
            blur: 4
            color: Qt.rgba(0, 0, 0, 0.06)
        }
        Rectangle {
            id: box
            objectName: "dialogBox"
            anchors.fill: parent
            radius: ControlTheme.dialogRadius
            color: ControlTheme.dialogColor
            antialiasing: true

            Column {
                anchors.fill: parent

                Item {
                    id: titleBar
                    objectName: "dialogTitleBar"
                    width: parent.width
                    height: titleRow.height + 20 + 1

                    Row {
                        id: titleRow
                        x: 16
                        y: 10
                        width: parent.width - 32
                        spacing: 0

                        KitIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: dialog.icon !== ""
                            icon: dialog.icon
                            size: 16
                            color: dialog.iconColor
                        }
                        Item {
                            visible: dialog.icon !== ""
                            width: 8
                            height: 1
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            width: titleRow.width - closeButton.width - (dialog.icon !== "" ? 24 : 0)
                            text: dialog.title
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                            color: Theme.textPrimary
                        }
                        HoverIconButton {
                            id: closeButton
                            objectName: "dialogClose"
                            anchors.verticalCenter: parent.verticalCenter
                            icon: "\u2715"
                            iconSize: 14
                            tooltip: KitTexts.closeTooltip
                            onClicked: dialog.closeRequested()
                        }
                    }
                    Rectangle {
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: 1
                        color: Theme.borderColor
                    }
                }
                Item {
                    id: contentBox
                    objectName: "dialogContent"
                    width: parent.width
                    height: parent.height - titleBar.height - (actionBar.visible ? actionBar.height : 0)
                    clip: true
                }
                Item {
                    id: actionBar
                    objectName: "dialogActionBar"
                    visible: dialog.actions.length > 0
                    width: parent.width
                    height: actionRow.height + 20 + 1

                    Rectangle {
                        width: parent.width
                        height: 1
                        color: Theme.borderColor
                    }
                    Row {
                        id: actionRow
                        anchors.right: parent.right
                        anchors.rightMargin: 16
                        y: 11
                        spacing: 0
                        data: dialog.actions
                    }
                }
            }
        }

        Repeater {
            model: dialog.resizable ? 8 : 0

            MouseArea {
                id: handle
                required property int index
                readonly property rect area: DialogRules.handleRect(index, Qt.size(box.width, box.height))
                property point last

                objectName: "dialogHandle" + index
                x: area.x
                y: area.y
                width: area.width
                height: area.height
                cursorShape: DialogRules.handleCursor(index)
                preventStealing: true

                onPressed: function(mouse) {
                    last = mapToItem(null, mouse.x, mouse.y)
                }
                onPositionChanged: function(mouse) {
                    var now = mapToItem(null, mouse.x, mouse.y)
                    var delta = Qt.point(now.x - last.x, now.y - last.y)
                    last = now
                    dialog.storedSize = DialogRules.dragged(index, dialog.storedSize, delta,
                                                            Qt.size(dialog.minimumWidth, dialog.minimumHeight),
                                                            dialog.windowSize)
                }
            }
        }
    }
}
