import QtQuick
import QtQuick.Templates as T
import Tavelo.Kit

// The action buttons of a notice, as compact text buttons flowing in lines (4 px apart); a press runs the action
// through the hub. The buttons never take the keyboard focus.
Flow {
    id: root

    property QtObject notification

    spacing: 4

    Repeater {
        model: root.notification ? root.notification.actionLabels : []

        T.AbstractButton {
            id: button
            objectName: "toastAction" + index
            text: modelData
            focusPolicy: Qt.NoFocus
            hoverEnabled: true
            leftPadding: 8
            rightPadding: 8
            topPadding: 0
            bottomPadding: 0
            implicitWidth: implicitContentWidth + leftPadding + rightPadding
            implicitHeight: Math.max(24, implicitContentHeight)

            contentItem: Text {
                text: button.text
                textFormat: Text.PlainText
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: Theme.primaryColor
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                radius: ControlTheme.buttonRadius
                color: (ControlTheme.revision, ControlTheme.buttonOverlay(ButtonKind.Flat, button.hovered, button.pressed))
            }
            onClicked: NotificationHub.runAction(root.notification, index)
        }
    }
}
