import QtQuick
import QtQuick.Controls
import Tavelo.Kit
import Tavelo.App

// A page header 52 pixels high: the title (16-pixel semibold), an optional subtitle (12-pixel secondary text,
// not drawn with less than 24 pixels left), then the actions in a row and a close button when `closable`.
// The action row is scaled down to fit its box (W − 120 − 16 − 44 with a close button), never wrapped or cut,
// so the title keeps its room.
Rectangle {
    id: root

    property string title
    property string subtitle
    // The action views, placed in a row 8 pixels apart.
    default property alias actions: actionRow.data
    // A close button (emitting close(), handled as onClose) is shown only when closable.
    property bool closable: false
    property string closeTooltip

    readonly property real innerWidth: Math.max(0, width - 20 - 12)
    readonly property bool hasClose: closable
    readonly property bool hasActions: actionRow.children.length > 0
    readonly property real actionsMaxWidth: WidgetRules.toolbarActionsMaxWidth(innerWidth, hasClose)
    readonly property real actionsScale: WidgetRules.toolbarActionsScale(actionRow.implicitWidth, actionsMaxWidth)
    readonly property real actionsWidth: hasActions ? Math.min(actionRow.implicitWidth * actionsScale,
                                                               actionsMaxWidth) : 0
    readonly property real trailingWidth: (hasActions || hasClose ? 16 : 0) + actionsWidth
                                          + (hasClose ? (hasActions ? 4 : 0) + closeButton.width : 0)
    readonly property real headingWidth: Math.max(0, innerWidth - trailingWidth)

    signal close()

    implicitHeight: 52
    height: 52
    color: "transparent"

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Theme.borderColor
    }

    Text {
        id: titleText
        objectName: "toolbarTitle"
        x: 20
        anchors.verticalCenter: parent.verticalCenter
        width: root.subtitle !== "" ? Math.min(implicitWidth, root.innerWidth / 2, root.headingWidth)
                                    : Math.min(implicitWidth, root.headingWidth)
        text: root.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        font.pixelSize: Theme.fontTitle
        font.weight: Font.DemiBold
        color: Theme.textPrimary
    }
    Text {
        id: subtitleText
        objectName: "toolbarSubtitle"
        readonly property real room: root.headingWidth - titleText.width - 14
        x: titleText.x + titleText.width + 14
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, room)
        visible: root.subtitle !== "" && WidgetRules.toolbarSubtitleShown(room)
        text: root.subtitle
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        font.pixelSize: Theme.fontSmall
        color: Theme.textSecondary
    }

    Item {
        id: actionBox
        objectName: "toolbarActions"
        anchors.verticalCenter: parent.verticalCenter
        anchors.right: root.hasClose ? closeButton.left : parent.right
        anchors.rightMargin: root.hasClose ? (root.hasActions ? 4 : 0) : 12
        width: root.actionsWidth
        height: actionRow.implicitHeight

        Row {
            id: actionRow
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            scale: root.actionsScale
            transformOrigin: Item.Right
        }
    }

    Rectangle {
        id: closeButton
        objectName: "toolbarClose"
        visible: root.hasClose
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        width: root.hasClose ? 32 : 0
        height: 32
        radius: Theme.borderRadiusSm
        color: closeHover.hovered ? Theme.hoverOverlay : "transparent"
        Accessible.role: Accessible.Button
        Accessible.name: root.closeTooltip

        GlyphImage {
            anchors.centerIn: parent
            name: "close"
            size: 16
            color: Theme.iconColor
        }
        HoverHandler {
            id: closeHover
            cursorShape: Qt.PointingHandCursor
        }
        TapHandler {
            onTapped: root.close()
        }
        ToolTip.visible: closeHover.hovered && root.closeTooltip !== ""
        ToolTip.text: root.closeTooltip
    }
}
