import QtQuick
import Tavelo.App
import Tavelo.Kit as Kit

// Expanded: the mark, the product name, the active-transfer chip (when the window has no title bar of its own to
// carry it) and the collapse button, laid out at the full expanded width and clipped, so nothing reflows while the
// width animates. Collapsed: only the expand button, centred (the transfers item's badge keeps the count).
Item {
    id: root

    property bool expanded: true
    // Whether this header shows the active-transfer chip.
    property bool carriesChip: true
    readonly property int activeCount: Providers.transferSummary ? Providers.transferSummary.count : 0
    // Read apart from the Loader: its `active` reading its own `source` is a binding loop.
    readonly property url chipSource: (Providers.pages.revision, Providers.pages.slotFor("transferCountChip"))
    readonly property real expandedWidth: 236

    implicitHeight: 52
    clip: true

    Row {
        id: full
        objectName: "headerRow"
        visible: root.expanded
        width: root.expandedWidth
        height: parent.height
        leftPadding: 16
        rightPadding: 12
        spacing: 10
        TaveloMark {
            anchors.verticalCenter: parent.verticalCenter
            width: 22
            height: 22
            color: Kit.Theme.primaryColor
            Accessible.role: Accessible.Graphic
            Accessible.name: "Tavelo Transfer"
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: root.expandedWidth - 16 - 22 - 10 - 10 - collapse.width - 12 - (chip.visible ? chip.width + 10 : 0)
            text: "Tavelo Transfer"
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Kit.Theme.textPrimary
            font.pixelSize: Kit.Theme.fontBodyLarge
            font.weight: Font.DemiBold
        }
        Loader {
            id: chip
            objectName: "sidebarTransferChip"
            anchors.verticalCenter: parent.verticalCenter
            active: root.carriesChip && root.activeCount !== 0 && root.chipSource != ""
            visible: active
            source: root.chipSource
            onLoaded: if (item.tapped) item.tapped.connect(() => Providers.router.go("/transfers"))
        }
        CollapseButton {
            id: collapse
            anchors.verticalCenter: parent.verticalCenter
            expanded: true
        }
    }
    CollapseButton {
        anchors.centerIn: parent
        visible: !root.expanded
        expanded: false
    }
}
