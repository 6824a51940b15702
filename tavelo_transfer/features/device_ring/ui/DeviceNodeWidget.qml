import QtQuick
import Tavelo.Kit
import Tavelo.App
import Tavelo.DeviceRing

// A device on the ring: a box of 120 × 110 whose point (60, 40) lies on the device's place, holding an 80 × 80
// area (the disc, its rings and badges) above the label. The look follows the status's row of the node styles.
// Files dragged inside the App (a drag with the key DragKeys.localPaths whose source has `paths`, as the explorer's
// rows give) are sent here on release without selecting the node.
Item {
    id: root

    property string deviceId
    property string name
    property string type: "unknown"
    property string os: "unknown"
    property string status: "discovered"
    property bool cableAttached: false
    // 0..1, or below 0 when not known.
    property real progress: -1
    property int percent: 0
    property bool selected: false
    readonly property bool dragHovered: drop.containsDrag
    readonly property var style: WidgetRules.nodeStyle(status)
    readonly property bool progressRing: status === "transferring"
    readonly property bool sharingBadge: status === "sharing"

    signal tapped()
    signal filesDropped(var paths)

    width: 120
    height: 110

    Item {
        id: area
        x: 20
        width: 80
        height: 80

        Rectangle {
            objectName: "nodeDisc"
            anchors.centerIn: parent
            width: 56
            height: 56
            radius: width / 2
            opacity: root.style.opacity
            color: root.style.filled
                   ? (hover.hovered ? Qt.tint(Providers.tones ? Providers.tones.cardTone : Theme.surfaceColor,
                                              Theme.hoverOverlay)
                                    : (Providers.tones ? Providers.tones.cardTone : Theme.surfaceColor))
                   : (hover.hovered ? Theme.hoverOverlay : "transparent")
            DashedCircle {
                anchors.fill: parent
                visible: root.style.dashed
                color: Theme.textSecondary
            }
            GlyphImage {
                anchors.centerIn: parent
                size: 22
                name: WidgetRules.typeGlyph(root.type)
                color: root.style.emphasised ? Theme.textPrimary : Theme.textSecondary
            }
        }
        Rectangle {
            objectName: "selectionRing"
            visible: root.selected || root.dragHovered
            anchors.centerIn: parent
            width: root.progressRing ? 76 : 68
            height: width
            radius: width / 2
            color: "transparent"
            border.width: root.dragHovered ? 2 : 1.5
            border.color: root.dragHovered ? Theme.primaryColor : Theme.textPrimary
        }
        Canvas {
            id: progressArc
            objectName: "progressRing"
            visible: root.progressRing
            anchors.centerIn: parent
            width: 68
            height: 68
            property real value: root.progress
            property real spin: 0
            property color track: Theme.borderColor
            property color stroke: Theme.primaryColor
            onValueChanged: requestPaint()
            onSpinChanged: requestPaint()
            onTrackChanged: requestPaint()
            onStrokeChanged: requestPaint()
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                ctx.lineWidth = 2.5
                const r = width / 2 - 1.25
                const known = value >= 0
                if (known || spinAnimation.running === false) {
                    ctx.strokeStyle = track
                    ctx.beginPath()
                    ctx.arc(width / 2, height / 2, r, 0, 2 * Math.PI)
                    ctx.stroke()
                }
                ctx.strokeStyle = stroke
                ctx.beginPath()
                if (known) {
                    ctx.arc(width / 2, height / 2, r, -Math.PI / 2, -Math.PI / 2 + 2 * Math.PI * value)
                } else if (spinAnimation.running) {
                    const start = spin * 2 * Math.PI
                    ctx.arc(width / 2, height / 2, r, start, start + Math.PI / 2)
                }
                ctx.stroke()
            }
            NumberAnimation on spin {
                id: spinAnimation
                running: root.progressRing && root.progress < 0
                         && !(Providers.motion && Providers.motion.reduced)
                from: 0
                to: 1
                duration: 1000
                loops: Animation.Infinite
            }
        }
        DeviceBadge {
            objectName: "osBadge"
            visible: root.os !== "unknown" && root.os !== ""
            x: 80 - 10 - size
            y: 80 - 10 - size
            size: 20
            OsGlyph {
                anchors.centerIn: parent
                os: root.os
                size: 10
                color: Theme.textPrimary
            }
        }
        DeviceBadge {
            objectName: "cableBadge"
            visible: root.cableAttached
            x: 10
            y: 10
            size: 20
            GlyphImage {
                anchors.centerIn: parent
                name: "cable"
                size: 11
                color: Theme.textPrimary
            }
        }
        DeviceBadge {
            objectName: "sharingBadge"
            visible: root.sharingBadge
            x: 80 - 10 - size
            y: 10
            size: 20
            GlyphImage {
                anchors.centerIn: parent
                name: "sharing"
                size: 10
                color: Theme.textPrimary
            }
        }
    }

    Rectangle {
        objectName: "device-node-label"
        y: 80
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(120, labelColumn.implicitWidth + 8)
        height: labelColumn.implicitHeight + 2
        radius: Theme.borderRadiusSm
        color: Providers.tones ? Providers.tones.canvasTone : Theme.pageBackground
        Column {
            id: labelColumn
            anchors.centerIn: parent
            width: Math.min(implicitWidth, 112)
            Text {
                objectName: "deviceNodeName"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, 112)
                text: ShownText.of(root.name)
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: Theme.fontSmall
                font.weight: root.selected ? Font.DemiBold : Font.Normal
                color: root.style.dimmed ? Theme.textSecondary : Theme.textPrimary
            }
            Text {
                objectName: "deviceNodePercent"
                visible: root.progressRing && root.progress >= 0
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.percent + "%"
                textFormat: Text.PlainText
                font.pixelSize: Theme.fontCaption
                color: Theme.primaryColor
            }
        }
    }

    // The taps and the in-App drags: the whole 80 × 80 area.
    Item {
        x: area.x
        width: area.width
        height: area.height
        HoverHandler {
            id: hover
            cursorShape: Qt.PointingHandCursor
        }
        TapHandler {
            onTapped: root.tapped()
        }
        DropArea {
            id: drop
            anchors.fill: parent
            keys: [DragKeys.localPaths]
            onDropped: (event) => {
                const paths = event.source && event.source.paths ? event.source.paths : []
                if (paths.length > 0) {
                    event.accept(Qt.CopyAction)
                    root.filesDropped(paths)
                }
            }
        }
    }
}
