import QtQuick
import Tavelo.App
import QtQuick.Window
import Tavelo.Kit as Kit

// The title bar drawn inside a window that has no frame of the desktop's: 38 px in the chrome tone, 78 px kept free
// on the left for the window buttons, and centred the title in bold followed by three blanks and the device name.
// Dragging it moves the window through the window manager; a double click maximises or restores. Under a window
// manager's frame (Linux desktops) the frame already carries the title, the buttons and the move: the bar is then
// not drawn and takes no room, and the sidebar's header carries the active-transfer chip.
Rectangle {
    id: root

    property string title: ""
    readonly property string shownTitle: title !== "" ? title : (Providers.texts.language, Providers.texts.appTitle)
    readonly property string deviceName: Providers.settings ? Providers.settings.deviceName : ""
    readonly property int activeCount: Providers.transferSummary ? Providers.transferSummary.count : 0
    // Read apart from the Loader: its `active` reading its own `source` is a binding loop.
    readonly property url chipSource: (Providers.pages.revision, Providers.pages.slotFor("transferCountChip"))

    // Whether the window draws its own frame; false while it has no window yet. The window's flags carry no change
    // signal: they are read when the bar gets its window.
    property bool drawn: false
    function readFrame() {
        const w = root.Window.window
        root.drawn = w !== null && (w.flags & Qt.FramelessWindowHint) !== 0
    }
    Window.onWindowChanged: readFrame()
    Component.onCompleted: readFrame()

    objectName: "titleBar"
    visible: drawn
    implicitHeight: drawn ? 38 : 0
    height: implicitHeight
    color: Providers.tones.chromeTone

    Accessible.role: Accessible.TitleBar
    Accessible.name: (Providers.texts.language, Providers.texts.titleBarWindowLabel)

    Item {
        id: area
        anchors.fill: parent
        anchors.leftMargin: 78
        anchors.rightMargin: 12

        Row {
            id: row
            anchors.centerIn: parent
            spacing: 8
            readonly property real chipSpace: chip.visible ? chip.width + 8 : 0
            Row {
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    id: titleText
                    objectName: "titleText"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, area.width - row.chipSpace)
                    text: root.shownTitle
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Kit.Theme.textSecondary
                    font.pixelSize: 13
                    font.weight: Font.Bold
                }
                Text {
                    id: nameText
                    objectName: "deviceNameText"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.deviceName !== ""
                    width: Math.max(0, Math.min(implicitWidth, area.width - titleText.width - row.chipSpace))
                    text: "   " + root.deviceName
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Kit.Theme.textSecondary
                    font.pixelSize: 13
                }
            }
            Loader {
                id: chip
                anchors.verticalCenter: parent.verticalCenter
                active: root.drawn && root.activeCount !== 0 && root.chipSource != ""
                visible: active
                source: root.chipSource
                onLoaded: if (item.tapped) item.tapped.connect(() => Providers.router.go("/transfers"))
            }
        }
    }

    DragHandler {
        target: null
        enabled: root.drawn
        grabPermissions: PointerHandler.CanTakeOverFromAnything
        onActiveChanged: if (active && root.Window.window) root.Window.window.startSystemMove()
    }
    TapHandler {
        enabled: root.drawn
        onDoubleTapped: {
            const w = root.Window.window
            if (!w)
                return
            if (w.visibility === Window.Maximized)
                w.showNormal()
            else
                w.showMaximized()
        }
    }
}
