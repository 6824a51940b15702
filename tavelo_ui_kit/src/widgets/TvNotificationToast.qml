import QtQuick
import Tavelo.Kit

// One toast: a surface box (radius 6, popover shadow) with a stripe in the severity colour on its left, the body
// (icon, selectable title, description and time, copy and dismiss buttons, actions) and, for all but progress,
// a 2-px bar that empties over the lifetime. Pauses while hovered or while text in it is selected.
Item {
    id: root

    property QtObject notification
    property QtObject theme: Theme
    property real menuZ: 0
    readonly property int severity: notification ? notification.severity : TvNotificationSeverity.Info
    readonly property color severityColor: [theme.statusInfo, theme.statusSuccess, theme.statusWarning,
                                            theme.statusError, theme.statusInfo][severity]
    readonly property alias timer: lifetime
    property real slide: 0

    implicitHeight: frame.height
    opacity: 0

    Component.onCompleted: entry.start()
    ParallelAnimation {
        id: entry
        NumberAnimation { target: root; property: "opacity"; from: 0; to: 1; duration: 160 }
        NumberAnimation { target: root; property: "slide"; from: 1; to: 0; duration: 160 }
    }

    ToastTimer {
        id: lifetime
        notification: root.notification
        hovered: hover.hovered
        selecting: titleText.selectedText !== "" || descriptionText.selectedText !== "" || timeText.selectedText !== ""
        onExpired: NotificationHub.dismissToast(root.notification)
    }

    KitShadow {
        x: frame.x
        width: frame.width
        height: frame.height
        radius: root.theme.borderRadiusMd
        offsetY: 2
        blur: 8
        color: Qt.rgba(0, 0, 0, 0.10)
    }
    Rectangle {
        id: frame
        objectName: "toastFrame"
        x: root.slide * 24
        width: root.width
        height: body.height + (bar.visible ? 2 : 0)
        radius: root.theme.borderRadiusMd
        color: root.theme.surfaceColor
        antialiasing: true

        HoverHandler {
            id: hover
        }

        // The stripe: the left part of a box of the frame's shape, so that it follows the rounded corners.
        Item {
            objectName: "toastStripe"
            width: 3
            height: parent.height
            clip: true
            Rectangle {
                width: parent.height
                height: parent.height
                radius: root.theme.borderRadiusMd
                color: root.severityColor
                antialiasing: true
            }
        }

        Column {
            id: body
            x: 3 + 12
            y: 10
            width: parent.width - x - 6
            bottomPadding: 10

            Row {
                width: parent.width
                spacing: 0

                Item {
                    width: 16
                    height: 17
                    ToneIcon {
                        objectName: "toastIcon"
                        y: 1
                        visible: root.severity !== TvNotificationSeverity.Progress
                        tone: Math.min(root.severity, 3)
                        size: 16
                        color: root.severityColor
                    }
                    ProgressRing {
                        objectName: "toastProgress"
                        y: 1
                        visible: root.severity === TvNotificationSeverity.Progress
                        width: 16
                        height: 16
                        strokeWidth: 2
                        color: root.theme.statusInfo
                    }
                }
                Item { width: 8; height: 1 }
                Column {
                    id: texts
                    width: parent.width - 16 - 8 - 26 - 26
                    spacing: 4

                    SelectableText {
                        id: titleText
                        objectName: "toastTitle"
                        width: parent.width
                        takesFocus: false
                        menuZ: root.menuZ
                        text: root.notification ? root.notification.title : ""
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        color: root.theme.textPrimary
                    }
                    Flickable {
                        visible: descriptionText.text !== ""
                        width: parent.width
                        height: Math.min(contentHeight, 200)
                        contentHeight: descriptionText.height
                        clip: true
                        boundsBehavior: Flickable.StopAtBounds
                        interactive: contentHeight > height

                        SelectableText {
                            id: descriptionText
                            objectName: "toastDescription"
                            width: parent.width
                            takesFocus: false
                            menuZ: root.menuZ
                            text: root.notification ? root.notification.description : ""
                            font.pixelSize: 12
                            color: root.theme.textPrimary
                        }
                    }
                    SelectableText {
                        id: timeText
                        objectName: "toastTime"
                        width: parent.width
                        takesFocus: false
                        menuZ: root.menuZ
                        text: root.notification ? root.notification.createdText : ""
                        font.pixelSize: 11
                        color: root.theme.textSecondary
                    }
                }
                CopyNotificationButton {
                    notification: root.notification
                }
                ToastIconAction {
                    objectName: "toastDismiss"
                    glyph: "\u2715"
                    tooltip: KitTexts.dismissTooltip
                    onClicked: NotificationHub.dismissToast(root.notification)
                }
            }
            NotificationActionsRow {
                objectName: "toastActions"
                visible: root.notification !== null && root.notification.actionLabels.length > 0
                leftPadding: 24
                topPadding: 6
                width: parent.width
                notification: root.notification
            }
        }

        // The lifetime bar: the filled part (remaining share) on a transparent track, clipped to the frame's shape.
        Item {
            id: bar
            objectName: "toastBar"
            visible: root.severity !== TvNotificationSeverity.Progress
            y: parent.height - 2
            width: parent.width * lifetime.remaining
            height: 2
            clip: true
            Rectangle {
                y: -(frame.height - 2)
                width: frame.width
                height: frame.height
                radius: root.theme.borderRadiusMd
                color: root.severityColor
                antialiasing: true
            }
        }
    }
}
