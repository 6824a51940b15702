import QtQuick
import Tavelo.Kit

// A single-choice group: a segmented row for at most 4 options (layout Auto), chips otherwise. Choosing an option
// emits activated(value); choosing the selected one does nothing. No options: nothing is shown.
Item {
    id: root

    property QtObject theme: Theme
    property list<QtObject> options
    property var value
    property int layout: AppOptionLayout.Auto
    readonly property bool segmented: theme.optionGroupIsSegmented(layout, options.length)
    readonly property real controlHeight: Qt.platform.os === "android" || Qt.platform.os === "ios" ? 48 : 30

    signal activated(var value)

    // Chips flow in lines within the group's width; without a width the group takes the width of one line. The
    // line is measured after the chips change (never inside a binding over the repeater's items).
    property real chipsLineWidth: 0

    function measureChips() {
        var width = 0
        var count = 0
        for (var i = 0; i < chips.children.length; ++i) {
            var chip = chips.children[i]
            if (chip instanceof OptionButton) {
                width += chip.implicitWidth + (count > 0 ? chips.spacing : 0)
                ++count
            }
        }
        chipsLineWidth = width
    }

    implicitWidth: options.length === 0 ? 0 : (segmented ? frame.width : chipsLineWidth)
    implicitHeight: options.length === 0 ? 0 : (segmented ? frame.height : chips.height)

    Rectangle {
        id: frame
        objectName: "segmentedFrame"
        visible: root.segmented && root.options.length > 0
        anchors.verticalCenter: parent.verticalCenter
        width: segments.implicitWidth + 2
        height: root.controlHeight + 2
        radius: root.theme.borderRadiusSm
        color: "transparent"
        border.width: 1
        border.color: root.theme.borderColor

        Row {
            id: segments
            x: 1
            y: 1

            Repeater {
                model: root.segmented ? root.options.length : 0

                Row {
                    required property int index
                    readonly property QtObject modelData: root.options[index]

                    Rectangle {
                        visible: index > 0
                        width: 1
                        height: root.controlHeight
                        color: root.theme.borderColor
                    }
                    OptionButton {
                        objectName: "option" + index
                        theme: root.theme
                        option: modelData
                        selected: modelData.value === root.value
                        controlHeight: root.controlHeight
                        roundLeft: index === 0
                        roundRight: index === root.options.length - 1
                        onActivated: root.activated(modelData.value)
                    }
                }
            }
        }
    }
    Flow {
        id: chips
        visible: !root.segmented && root.options.length > 0
        width: root.width
        spacing: 8

        Repeater {
            id: chipButtons
            model: root.segmented ? 0 : root.options.length

            OptionButton {
                required property int index
                readonly property QtObject modelData: root.options[index]

                objectName: "option" + index
                theme: root.theme
                option: modelData
                chip: true
                selected: modelData.value === root.value
                controlHeight: root.controlHeight
                onActivated: root.activated(modelData.value)
                onImplicitWidthChanged: Qt.callLater(root.measureChips)
                Component.onCompleted: Qt.callLater(root.measureChips)
            }
            onItemRemoved: Qt.callLater(root.measureChips)
        }
    }
}
