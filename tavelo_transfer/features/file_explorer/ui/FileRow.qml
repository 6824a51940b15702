import QtQuick
import Tavelo.Kit
import Tavelo.App

// One row of either pane: type icon and name, size and time. Local rows share the width 3 : 1 : 2 (the size never
// under 64 px, taken from the name: "293.0 KB" stays whole in a narrow pane, as in SortBar); remote rows give the
// size 70 px and the time 90 px after a 12 px gap, then a 36 px slot for the hover-only download button.
// The selection wash, else the hover overlay, fades over 100 ms. Taps, menus and drags go to the signals.
Rectangle {
    id: root

    property string name
    property string extension
    property bool isDir: false
    property string sizeText
    property string timeText
    property bool selected: false
    property bool remote: false
    readonly property bool hovered: hover.hovered

    signal tapped()
    signal secondaryTapped(real x, real y)
    signal downloadTapped()
    // A drag from the row: where it was grabbed within the row, then scene positions, then the release.
    signal dragStarted(real grabX, real grabY)
    signal dragMoved(real sceneX, real sceneY)
    signal dragEnded()

    implicitHeight: 32
    color: selected ? (Providers.tones ? Providers.tones.selectedWash : Theme.selectedOverlay)
                    : (hover.hovered ? Theme.hoverOverlay : "transparent")
    Behavior on color { ColorAnimation { duration: 100; easing.type: Easing.OutQuad } }

    Row {
        id: columns
        anchors { fill: parent; leftMargin: 12; rightMargin: root.remote ? 0 : 12 }
        spacing: 0
        readonly property real share: (width - 24) / 6
        readonly property real localSize: Math.max(share, 64)

        Item {
            width: 24
            height: parent.height
            FileTypeIcon {
                anchors.verticalCenter: parent.verticalCenter
                extension: root.extension
                isDirectory: root.isDir
                size: 16
                color: root.selected ? Theme.textPrimary : Theme.textSecondary
            }
        }
        Text {
            objectName: "rowName"
            width: root.remote ? Math.max(0, parent.width - 24 - 70 - 12 - 90 - 36)
                               : columns.share * 3 - (columns.localSize - columns.share)
            anchors.verticalCenter: parent.verticalCenter
            text: ShownText.of(root.name)
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: Theme.fontBody
            font.weight: root.isDir ? Font.Medium : Font.Normal
            color: Theme.textPrimary
        }
        Text {
            width: root.remote ? 70 : columns.localSize
            anchors.verticalCenter: parent.verticalCenter
            horizontalAlignment: root.remote ? Text.AlignRight : Text.AlignLeft
            rightPadding: root.remote ? 0 : 6
            text: root.sizeText
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: Theme.fontSmall
            color: Theme.textSecondary
        }
        Item {
            visible: root.remote
            width: 12
            height: 1
        }
        Text {
            width: root.remote ? 90 : columns.share * 2
            anchors.verticalCenter: parent.verticalCenter
            text: root.timeText
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: Theme.fontSmall
            color: Theme.textSecondary
        }
        Item {
            visible: root.remote
            width: 36
            height: parent.height
            ExplorerIconButton {
                objectName: "downloadButton"
                anchors.centerIn: parent
                visible: root.remote && !root.isDir && hover.hovered
                icon: "download"
                tooltip: "Download"
                onTapped: root.downloadTapped()
            }
        }
    }

    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        acceptedButtons: Qt.LeftButton
        onTapped: root.tapped()
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: (point) => root.secondaryTapped(point.position.x, point.position.y)
    }
    DragHandler {
        id: drag
        target: null
        acceptedButtons: Qt.LeftButton
        onActiveChanged: {
            if (active)
                root.dragStarted(centroid.pressPosition.x, centroid.pressPosition.y)
            else
                root.dragEnded()
        }
        onCentroidChanged: if (active) root.dragMoved(centroid.scenePosition.x, centroid.scenePosition.y)
    }
}
