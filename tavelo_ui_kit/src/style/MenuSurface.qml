import QtQuick
import Tavelo.Kit

// The surface of menus and drop-down lists: the theme's popup-menu colour and radius, a thin border and a shadow
// for its elevation.
Item {
    implicitWidth: 160
    implicitHeight: 32

    KitShadow {
        anchors.fill: parent
        radius: ControlTheme.menuRadius
        offsetY: 2
        blur: 2 * ControlTheme.menuElevation
        color: Qt.rgba(0, 0, 0, 0.14)
    }
    Rectangle {
        objectName: "menuSurface"
        anchors.fill: parent
        radius: ControlTheme.menuRadius
        color: ControlTheme.menuColor
        border.width: 1
        border.color: Theme.borderColor
    }
}
