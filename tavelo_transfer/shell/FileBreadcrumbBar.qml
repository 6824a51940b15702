import QtQuick
import QtQuick.Controls
import Tavelo.App
import Tavelo.Kit as Kit

// The path above a file list: up, the root, then one label per segment (the last is the current folder).
//   FileBreadcrumbBar {
//       rootPath: FilePaths.breadcrumbRoot(folder, "/"); segments: FilePaths.breadcrumbSegments(folder, "/")
//       rootIcon: "computer"; canGoUp: segments.length > 0
//       onNavigate: (path) => open(path); onUp: goUp()
//   }
// segments: [{label, path}] from the root down. The trail scrolls and is laid out from its end, so the deepest
// segments stay visible.
Rectangle {
    id: root

    property QtObject theme: Kit.Theme
    property string rootPath
    property var segments: []
    property string rootIcon: "computer"
    property bool canGoUp: false

    signal navigate(string path)
    signal up()

    implicitHeight: 36
    color: "transparent"

    Rectangle {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 1
        color: root.theme.borderColor
    }

    Rectangle {
        id: upButton
        objectName: "upButton"
        anchors { left: parent.left; leftMargin: 6; verticalCenter: parent.verticalCenter }
        width: 26
        height: 26
        radius: root.theme.borderRadiusSm
        enabled: root.canGoUp
        opacity: enabled ? 1 : 0.4
        color: enabled ? (root.theme.revision, root.theme.interactionOverlay(upHover.hovered, upTap.pressed))
                       : "transparent"
        Accessible.role: Accessible.Button
        Accessible.name: "Go up"

        GlyphImage {
            anchors.centerIn: parent
            name: "arrow_up"
            color: root.theme.iconColor
            size: 16
        }
        HoverHandler {
            id: upHover
            cursorShape: Qt.PointingHandCursor
        }
        TapHandler {
            id: upTap
            onTapped: root.up()
        }
        ToolTip.visible: upHover.hovered
        ToolTip.text: "Go up"
        ToolTip.delay: 500
    }

    Rectangle {
        id: rootButton
        objectName: "rootButton"
        anchors { left: upButton.right; leftMargin: 4; verticalCenter: parent.verticalCenter }
        width: 26
        height: 26
        radius: root.theme.borderRadiusSm
        color: rootHover.hovered ? root.theme.hoverOverlay : "transparent"
        Accessible.role: Accessible.Button
        Accessible.name: root.rootPath

        GlyphImage {
            objectName: "rootGlyph"
            anchors.centerIn: parent
            name: root.rootIcon
            color: root.segments.length === 0 ? root.theme.textPrimary : root.theme.textSecondary
            size: 16
        }
        HoverHandler {
            id: rootHover
            cursorShape: Qt.PointingHandCursor
        }
        TapHandler {
            onTapped: root.navigate(root.rootPath)
        }
    }

    Flickable {
        id: trail
        objectName: "trail"
        anchors { left: rootButton.right; right: parent.right; top: parent.top; bottom: parent.bottom;
                  rightMargin: 8; bottomMargin: 1 }
        clip: true
        contentWidth: row.width
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        // Laid out from the end: the deepest segments stay in view.
        onContentWidthChanged: contentX = Math.max(0, contentWidth - width)
        onWidthChanged: contentX = Math.max(0, contentWidth - width)
        ScrollBar.horizontal: ScrollBar { policy: ScrollBar.AsNeeded; height: 4 }

        Row {
            id: row
            height: trail.height
            Repeater {
                model: root.segments
                delegate: Row {
                    id: segment
                    required property var modelData
                    required property int index
                    readonly property bool current: index === root.segments.length - 1
                    height: row.height

                    GlyphImage {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "chevron_right"
                        color: root.theme.textSecondary
                        size: 14
                    }
                    Rectangle {
                        objectName: "segment" + segment.index
                        anchors.verticalCenter: parent.verticalCenter
                        width: label.implicitWidth + 8
                        height: 24
                        radius: root.theme.borderRadiusSm
                        color: labelHover.hovered ? root.theme.hoverOverlay : "transparent"
                        Text {
                            id: label
                            objectName: "segmentLabel"
                            anchors.centerIn: parent
                            text: Kit.ShownText.of(segment.modelData.label)
                            textFormat: Text.PlainText
                            font.pixelSize: Kit.Theme.fontBody
                            font.weight: segment.current ? Font.DemiBold : Font.Normal
                            color: segment.current ? root.theme.textPrimary : root.theme.textSecondary
                        }
                        HoverHandler {
                            id: labelHover
                            cursorShape: Qt.PointingHandCursor
                        }
                        TapHandler {
                            onTapped: root.navigate(segment.modelData.path)
                        }
                    }
                }
            }
        }
    }
}
