import QtQuick
import QtQuick.Templates as T
import Tavelo.Kit

// Buttons of the kit's look: highlighted -> filled with the accent; flat -> a text button in the accent; otherwise
// tonal (the tonal fill with primary text). Shape, text and insets come from the theme's button settings; hover
// and press show the style's overlay, keyboard focus a ring in the accent.
T.Button {
    id: control

    readonly property int kind: highlighted ? ButtonKind.Filled : flat ? ButtonKind.Flat : ButtonKind.Tonal

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    leftPadding: ControlTheme.buttonPaddingH
    rightPadding: ControlTheme.buttonPaddingH
    topPadding: ControlTheme.buttonPaddingV
    bottomPadding: ControlTheme.buttonPaddingV
    spacing: 6
    hoverEnabled: true
    font.pixelSize: ControlTheme.buttonTextSize
    font.weight: ControlTheme.buttonTextWeight
    font.letterSpacing: ControlTheme.buttonLetterSpacing

    icon.width: 16
    icon.height: 16
    icon.color: (ControlTheme.revision, ControlTheme.buttonForeground(kind, enabled))

    contentItem: Row {
        spacing: control.icon.source.toString() !== "" && control.text !== "" ? control.spacing : 0
        Image {
            anchors.verticalCenter: parent.verticalCenter
            visible: control.icon.source.toString() !== ""
            source: control.icon.source
            sourceSize: Qt.size(control.icon.width, control.icon.height)
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            font: control.font
            color: control.icon.color
            elide: Text.ElideRight
        }
    }

    background: Rectangle {
        objectName: "buttonBackground"
        implicitHeight: ControlTheme.buttonMinHeight
        radius: ControlTheme.buttonRadius
        color: (ControlTheme.revision, ControlTheme.buttonBackground(control.kind, control.enabled))
        border.width: control.visualFocus ? 2 : 0
        border.color: Theme.primaryColor

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: (ControlTheme.revision,
                    ControlTheme.buttonOverlay(control.kind, control.enabled && control.hovered, control.down))
        }
    }
}
