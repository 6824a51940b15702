import QtQuick
import Tavelo.App
import QtQuick.Controls
import Tavelo.Kit as Kit

// One section of the sidebar: its glyph in the section's accent and, when expanded, its label (emphasised when
// selected). Tap, Enter or Space selects it; its label is a tooltip only while the sidebar is collapsed.
FocusScope {
    id: root

    property int position: 0
    property bool selected: false
    property bool expanded: true
    property int badgeCount: 0
    readonly property string label: (Providers.texts.language, Providers.texts[Providers.nav.labelKey(position)])
    readonly property bool hovered: hover.hovered
    readonly property string tooltipText: ToolTip.text
    readonly property bool tooltipShown: ToolTip.visible

    signal activated()

    implicitHeight: 40
    activeFocusOnTab: true
    objectName: "sidebarItem-" + Providers.nav.name(position)

    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.selected: selected
    Accessible.onPressAction: root.activated()

    Rectangle {
        id: box
        anchors.fill: parent
        radius: Kit.Theme.borderRadiusSm
        color: root.selected ? Providers.tones.selectedWash : (root.hovered ? Kit.Theme.hoverOverlay : "transparent")
        border.width: root.activeFocus ? 1.5 : 0
        border.color: Kit.Theme.primaryColor
    }

    Row {
        id: content
        anchors.verticalCenter: parent.verticalCenter
        x: root.expanded ? 12 : (root.width - glyph.width) / 2
        spacing: 12
        ItemGlyph {
            id: glyph
            anchors.verticalCenter: parent.verticalCenter
            icon: Providers.nav.icon(root.position)
            color: Providers.nav.accent(root.position, Kit.Theme.isDark)
            badgeCount: root.badgeCount
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            visible: root.expanded
            width: Math.max(0, root.width - 12 - glyph.width - 12 - 8)
            text: root.label
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: root.selected ? Kit.Theme.textPrimary : Kit.Theme.textSecondary
            font.pixelSize: Kit.Theme.fontBody
            font.weight: root.selected ? Font.DemiBold : Font.Normal
        }
    }

    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        onTapped: root.activated()
    }
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            event.accepted = true
            root.activated()
        } else {
            event.accepted = false
        }
    }

    ToolTip.visible: hovered && !expanded
    ToolTip.text: expanded ? "" : label
    ToolTip.delay: 400
}
