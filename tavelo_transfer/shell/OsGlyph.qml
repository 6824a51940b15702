import QtQuick
import Tavelo.Kit
import Tavelo.App

// A system's mark in a `size` square: its own brand colour for the current brightness where it has one, else
// `color`; a generic device glyph for an unknown system. Its accessible name is the system's name.
Item {
    id: root

    property string os: "unknown"
    property real size: 16
    property color color: Theme.textPrimary
    readonly property var mark: WidgetRules.osMark(os, Theme.isDark)
    readonly property color tint: mark.hasBrand ? mark.brand : color

    width: size
    height: size
    Accessible.role: Accessible.Graphic
    Accessible.name: mark.label

    GlyphImage {
        objectName: "osGlyphImage"
        anchors.centerIn: parent
        size: root.size
        color: root.tint
        name: root.mark.asset !== "" ? "os/" + root.mark.asset : "device_generic"
    }
}
