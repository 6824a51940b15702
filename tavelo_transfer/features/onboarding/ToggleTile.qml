import QtQuick
import QtQuick.Controls
import Tavelo.Kit
import Tavelo.Onboarding

// A settings row with a switch; toggling calls toggled(value).
AppSettingTile {
    id: root

    property bool value: false
    readonly property alias toggle: toggle

    signal toggled(bool value)

    trailing: Switch {
        id: toggle
        checked: root.value
        onToggled: root.toggled(checked)
    }
}
