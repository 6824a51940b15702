import QtQuick
import QtQuick.Templates as T
import Tavelo.Kit

T.MenuSeparator {
    implicitWidth: 160
    implicitHeight: 9
    padding: 4
    contentItem: Rectangle {
        implicitHeight: 1
        color: Theme.dividerColor
    }
}
