import QtQuick
import QtQuick.Controls
import Tavelo.Kit as Kit
import Tavelo.App
import Tavelo.Transfer

// The chip itself, 220 px wide: a direction glyph and the one-line label above a thin progress bar (the accent on
// the border colour; running to and fro while the transfers wait, or at 0 when animations are off). Hovered it
// shows the hover overlay, else the selected wash; a click anywhere runs `tapped`. Announced as a button named by
// its label; the tooltip adds the hint that a click opens the transfers page.
Rectangle {
    id: root

    property QtObject summary
    property bool animationsEnabled: TransferViews.animationsEnabled
    readonly property bool hovered: mouse.containsMouse
    readonly property string label: TransferViews.chipLabel(summary, summary.revision, Providers.texts.language)
    readonly property string tooltip: TransferViews.chipTooltip(summary, summary.revision, Providers.texts.language)
    readonly property bool waiting: summary.phase === "waiting"

    signal tapped()

    objectName: "transferChipView"
    implicitWidth: 220
    implicitHeight: 30
    width: implicitWidth
    height: implicitHeight
    radius: Kit.Theme.borderRadiusSm
    color: hovered ? Kit.Theme.hoverOverlay : Providers.tones.selectedWash

    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: root.tapped()

    Row {
        id: line
        x: 8
        y: 4
        width: parent.width - 16
        spacing: 6

        GlyphImage {
            id: glyph
            objectName: "chipIcon"
            anchors.verticalCenter: parent.verticalCenter
            size: 13
            name: TransferViews.chipIcon(root.summary, root.summary.revision)
            color: Kit.Theme.textSecondary
        }
        Text {
            objectName: "chipLabel"
            anchors.verticalCenter: parent.verticalCenter
            width: line.width - glyph.width - line.spacing
            text: root.label
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: Kit.Theme.fontSmall
            color: Kit.Theme.textPrimary
        }
    }

    Rectangle {
        id: track
        objectName: "chipBarTrack"
        x: 8
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 5
        width: parent.width - 16
        height: 3
        radius: height / 2
        color: Kit.Theme.borderColor
        clip: true

        Rectangle {
            objectName: "chipBarFill"
            visible: !root.waiting
            width: Math.round(track.width * Math.max(0, Math.min(1, root.summary.progress)))
            height: parent.height
            radius: parent.radius
            color: Kit.Theme.primaryColor
        }
        Rectangle {
            id: runner
            objectName: "chipBarRunner"
            visible: root.waiting && root.animationsEnabled
            width: track.width * 0.3
            height: parent.height
            radius: parent.radius
            color: Kit.Theme.primaryColor

            NumberAnimation on x {
                running: runner.visible
                loops: Animation.Infinite
                from: -runner.width
                to: track.width
                duration: 1400
            }
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.tapped()
    }

    ToolTip.visible: hovered
    ToolTip.delay: 500
    ToolTip.text: tooltip
}
