import QtQuick
import Tavelo.Kit
import Tavelo.Onboarding

// A row of pills, one per step: the current one wide in the primary text colour, the others short dots in the hint
// colour; width and colour move over 150 ms.
Row {
    id: root

    property int count: 5
    property int current: 0

    spacing: 6

    Repeater {
        model: root.count

        Rectangle {
            required property int index
            objectName: "onboarding-step-" + index
            readonly property bool isCurrent: index === root.current
            width: isCurrent ? 24 : 8
            height: 8
            radius: Theme.borderRadiusSm
            color: isCurrent ? Theme.textPrimary : Theme.textHint
            Behavior on width { NumberAnimation { duration: 150 } }
            Behavior on color { ColorAnimation { duration: 150 } }
        }
    }
}
