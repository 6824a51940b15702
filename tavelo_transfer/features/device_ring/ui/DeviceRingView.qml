import QtQuick
import QtQuick.Window
import Tavelo.Kit as Kit
import Tavelo.App
import Tavelo.Clipboard
import Tavelo.DeviceRing

// The device ring page (route "/"): the toolbar, the identity banner and the canvas with this computer in the
// middle, the LAN devices on the ring and the cable-only phones on an inner circle; the detail panel of the
// selection to the right (the page registry's slot "ringPanel", or a plain panel with the name and a close button
// while the slot is empty). Drag to pan, pinch or wheel to zoom (0.5..3.0). Files dropped from the file manager go
// to the selected device; paths dragged inside the App go to the node they are released on; Ctrl+V sends the
// clipboard's text to a paired selection. Every opening starts discovery after the first frame.
Item {
    id: root

    property QtObject theme: Kit.Theme
    readonly property alias page: page
    readonly property AppTexts t: Providers.texts
    // Narrow: the count and the scan button's text give way. The check boxes keep their labels down to the main
    // column of a 900-px window (663 px) in every language; narrower still (the panel open) they become tooltips.
    readonly property bool compact: mainColumn.width < 700
    readonly property bool checksCompact: mainColumn.width < 600
    // False holds the ring's and the flow's phases where they are set (still pictures).
    property bool animate: true
    readonly property url panelSource: (Providers.pages.revision, Providers.pages.slotFor("ringPanel"))

    objectName: "deviceRingView"

    DeviceRingPage {
        id: page
        width: canvas.width
        height: canvas.height
        ringItem: ring
        dark: Kit.Theme.isDark
        primaryColor: root.theme ? root.theme.primaryColor : Kit.Theme.primaryColor
        ringPhase: root.ringPhaseValue
        flowPhase: page.flowRunning ? root.flowPhaseValue : -1
    }

    property real ringPhaseValue: 0
    property real flowPhaseValue: 0
    NumberAnimation on ringPhaseValue {
        id: ringAnimation
        running: root.animate && page.scanning
        from: 0
        to: 1
        duration: 8000
        loops: Animation.Infinite
    }
    NumberAnimation on flowPhaseValue {
        id: flowAnimation
        running: root.animate && page.flowRunning
        from: 0
        to: 1
        duration: 600
        loops: Animation.Infinite
    }

    // Runs the paste rule: the send-text dialog with the clipboard's text for a paired or sharing selection.
    function pasteToSelected() {
        const text = page.pasteText()
        if (text !== "")
            return ClipboardViews.showSendTextDialog(root, page.selectedDeviceMap(), text)
        return null
    }

    Shortcut {
        sequences: [StandardKey.Paste]
        onActivated: root.pasteToSelected()
    }

    property bool _opened: false
    function _open() {
        if (_opened)
            return
        _opened = true
        page.followWindow(root.Window.window)
        page.opened()
    }
    Connections {
        target: root.Window.window
        enabled: !root._opened
        function onFrameSwapped() { root._open() }
    }
    Component.onCompleted: {
        page.followWindow(root.Window.window)
        if (!root.Window.window)
            Qt.callLater(root._open)
    }

    Item {
        id: mainColumn
        objectName: "ringMain"
        width: root.width - (panelColumn.visible ? panelColumn.width + 1 : 0)
        height: root.height

        PageToolbar {
            id: toolbar
            objectName: "ringToolbar"
            width: parent.width
            title: root.t ? (root.t.language, root.t.navDevices) : "Devices"

            StatusDot {
                objectName: "ringStatus"
                anchors.verticalCenter: parent.verticalCenter
                busy: page.statusBusy
                label: (root.t.language, page.statusText)
                color: page.statusColor.valid ? page.statusColor : undefined
            }
            Text {
                objectName: "ringCount"
                visible: !root.compact
                anchors.verticalCenter: parent.verticalCenter
                text: (root.t.language, page.countText)
                textFormat: Text.PlainText
                font.pixelSize: Kit.Theme.fontSmall
                color: Kit.Theme.textSecondary
            }
            HeaderCheck {
                objectName: "ringGridCheck"
                anchors.verticalCenter: parent.verticalCenter
                label: (root.t.language, root.t.deviceRingShowGrid)
                value: page.showGrid
                compact: root.checksCompact
                onChanged: value => page.setShowGrid(value)
            }
            HeaderCheck {
                objectName: "ringUnpairedCheck"
                anchors.verticalCenter: parent.verticalCenter
                label: (root.t.language, root.t.deviceRingShowUnpaired)
                value: page.showUnpaired
                compact: root.checksCompact
                onChanged: value => page.setShowUnpaired(value)
            }
            ToolbarButton {
                objectName: "ringZoom"
                visible: page.zoomLabel !== ""
                anchors.verticalCenter: parent.verticalCenter
                glyph: "search"
                text: page.zoomLabel
                outlined: false
                onClicked: page.resetView()
            }
            ToolbarButton {
                objectName: "ringAddByAddress"
                anchors.verticalCenter: parent.verticalCenter
                glyph: "network"
                tip: (root.t.language, root.t.deviceRingAddByAddress)
                onClicked: DeviceRingViews.showAddByAddressDialog(root)
            }
            ToolbarButton {
                objectName: "ringScan"
                anchors.verticalCenter: parent.verticalCenter
                glyph: page.scanning ? "close" : "refresh"
                text: root.compact ? "" : (root.t.language, page.scanning ? root.t.deviceRingStop : root.t.deviceRingScan)
                tip: (root.t.language, page.scanning ? root.t.deviceRingStop : root.t.deviceRingScan)
                onClicked: page.scanning ? page.stopScan() : page.startScan()
            }
        }

        IdentityResetBanner {
            id: banner
            anchors.top: toolbar.bottom
            width: parent.width
            source: page.identityNotices
        }

        Item {
            id: canvas
            objectName: "ringCanvas"
            anchors.top: banner.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            clip: true

            RingGridItem {
                objectName: "ringGrid"
                anchors.fill: parent
                visible: page.showGrid
                color: page.gridColor
                zoom: page.zoom
                pan: page.pan
            }
            DeviceRingItem {
                id: ring
                objectName: "ringPainter"
                anchors.fill: parent
            }

            DragHandler {
                id: panDrag
                target: null
                property point last: Qt.point(0, 0)
                onActiveChanged: last = Qt.point(0, 0)
                onTranslationChanged: {
                    page.panBy(Qt.point(translation.x - last.x, translation.y - last.y))
                    last = Qt.point(translation.x, translation.y)
                }
            }
            PinchHandler {
                target: null
                property real last: 1
                onActiveChanged: last = 1
                onActiveScaleChanged: {
                    page.pinchBy(activeScale / last, centroid.position)
                    last = activeScale
                }
            }
            WheelHandler {
                target: null
                acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
                onWheel: event => page.wheel(point.position, event.angleDelta, event.pixelDelta)
            }

            LocalNode {
                objectName: "localNode"
                x: page.centre.x
                y: page.centre.y
                name: page.localName
                selected: page.localPanelOpen
                emptyText: (root.t.language, page.emptyText)
                onTapped: page.tapCentre()
            }
            Repeater {
                model: page.devices
                DeviceNodeWidget {
                    required property var model
                    objectName: "deviceNode-" + model.id
                    x: model.x - 60
                    y: model.y - 40
                    deviceId: model.id
                    name: model.name
                    type: model.type
                    os: model.os
                    status: model.status
                    cableAttached: model.cableAttached
                    progress: model.progress
                    percent: model.percent
                    selected: model.selected
                    onTapped: page.tapDevice(deviceId)
                    onFilesDropped: paths => page.sendFiles(deviceId, paths)
                }
            }
            Repeater {
                model: page.cables
                CableNodeWidget {
                    required property var model
                    objectName: "cableNode-" + model.id
                    x: model.x - 60
                    y: model.y - 40
                    cableId: model.id
                    name: model.name
                    stateLabel: (root.t.language, model.stateLabel)
                    ready: model.ready
                    selected: model.selected
                    onTapped: page.tapCable(cableId)
                }
            }

            // Files from the file manager.
            DropArea {
                id: fileDrop
                objectName: "ringDropArea"
                anchors.fill: parent
                keys: ["text/uri-list"]
                onDropped: event => {
                    if (page.dropFiles(event.urls))
                        event.accept(Qt.CopyAction)
                }
            }
            Rectangle {
                objectName: "ringDropCard"
                visible: fileDrop.containsDrag
                anchors.horizontalCenter: parent.horizontalCenter
                y: 16
                width: dropRow.implicitWidth + 32
                height: 44
                radius: Kit.Theme.borderRadiusLg
                color: Providers.tones ? Providers.tones.cardTone : Kit.Theme.surfaceColor
                border.color: Kit.Theme.borderColor
                Row {
                    id: dropRow
                    anchors.centerIn: parent
                    spacing: 8
                    GlyphImage {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "download"
                        size: 18
                        color: Kit.Theme.primaryColor
                    }
                    Text {
                        objectName: "ringDropText"
                        anchors.verticalCenter: parent.verticalCenter
                        text: (root.t.language, page.hasSelectedDevice
                               ? root.t.dropFilesToSend(Kit.ShownText.of(page.selectedName))
                               : root.t.dropSelectDeviceFirst)
                        textFormat: Text.PlainText
                        font.pixelSize: Kit.Theme.fontBody
                        color: Kit.Theme.textPrimary
                    }
                }
            }
        }
    }

    Rectangle {
        objectName: "ringPanelDivider"
        visible: panelColumn.visible
        x: mainColumn.width
        width: 1
        height: root.height
        color: Kit.Theme.borderColor
    }
    Item {
        id: panelColumn
        objectName: "ringPanelColumn"
        visible: page.panelKind !== ""
        x: mainColumn.width + 1
        width: 300
        height: root.height

        Loader {
            id: panelLoader
            objectName: "ringPanelLoader"
            anchors.fill: parent
            active: panelColumn.visible && root.panelSource.toString() !== ""
            source: root.panelSource
            onLoaded: {
                item.panelKind = Qt.binding(() => page.panelKind)
                item.deviceId = Qt.binding(() => page.deviceId)
                item.cableId = Qt.binding(() => page.cableId)
            }
        }
        Connections {
            target: panelLoader.item
            ignoreUnknownSignals: true
            function onCloseRequested() { page.closePanel() }
        }
        FallbackPanel {
            anchors.fill: parent
            visible: root.panelSource.toString() === ""
        }
    }

    // The plain panel while no panel is registered: the selection's name and a close button.
    component FallbackPanel: Item {
        objectName: "ringFallbackPanel"
        Text {
            objectName: "ringPanelName"
            x: 20
            y: 18
            width: parent.width - 72
            text: Kit.ShownText.of(page.selectedName)
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: Kit.Theme.fontSubtitle
            font.weight: Font.DemiBold
            color: Kit.Theme.textPrimary
        }
        ToolbarButton {
            objectName: "ringPanelClose"
            anchors.right: parent.right
            anchors.rightMargin: 12
            y: 12
            glyph: "close"
            tip: root.t ? (root.t.language, root.t.commonClose) : "Close"
            onClicked: page.closePanel()
        }
    }
}
