import QtQuick
import Tavelo.Kit

// One button of an AppOptionGroup. Activating the selected option does nothing.
Item {
    id: root

    property QtObject theme: Theme
    property QtObject option
    property bool selected: false
    property bool chip: false
    property bool roundLeft: false  // segmented ends, rounded to the clipped frame
    property bool roundRight: false
    property real controlHeight: 30
    readonly property bool hovered: hover.hovered
    readonly property color foreground: (theme.revision, theme.optionForeground(selected))

    signal activated()

    function activate() {
        if (!selected)
            activated()
    }

    implicitWidth: label.implicitWidth + (icon.visible ? icon.implicitWidth + 8 : 0) + 24
    implicitHeight: controlHeight
    activeFocusOnTab: true

    Accessible.role: Accessible.Button
    Accessible.name: option ? option.label : ""
    Accessible.checkable: true
    Accessible.checked: selected
    Keys.onSpacePressed: activate()
    Keys.onReturnPressed: activate()
    Keys.onEnterPressed: activate()

    Rectangle {
        id: background
        objectName: "optionBackground"
        anchors.fill: parent
        radius: root.chip ? 4 : (root.roundLeft || root.roundRight ? 3 : 0)
        color: (root.theme.revision, root.theme.optionBackground(root.selected, root.hovered))

        // Square off the side that is not an end of the segmented row.
        Rectangle {
            visible: !root.chip && (root.roundLeft !== root.roundRight)
            width: parent.width / 2
            height: parent.height
            x: root.roundLeft ? parent.width / 2 : 0
            color: parent.color
        }
    }
    Rectangle {
        visible: root.chip
        anchors.fill: parent
        radius: 4
        color: "transparent"
        border.width: 1
        border.color: root.selected ? "transparent" : root.theme.borderColor
    }
    Row {
        anchors.centerIn: parent
        spacing: 8

        KitIcon {
            id: icon
            visible: root.option && root.option.icon !== ""
            anchors.verticalCenter: parent.verticalCenter
            icon: root.option ? root.option.icon : ""
            size: 14
            color: root.foreground
        }
        Text {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            text: root.option ? root.option.label : ""
            font.pixelSize: 13
            font.weight: root.selected ? Font.DemiBold : Font.Normal
            color: root.foreground
        }
    }
    // Keyboard focus ring.
    Rectangle {
        visible: root.activeFocus
        anchors.fill: parent
        radius: root.theme.borderRadiusSm
        color: "transparent"
        border.width: 1.5
        border.color: root.theme.primaryColor
    }
    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        onTapped: root.activate()
    }
}
