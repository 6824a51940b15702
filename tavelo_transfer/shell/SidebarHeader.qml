import QtQuick
import QtQuick.Layouts
import Tavelo.App
import Tavelo.Kit as Kit

// Expanded: the mark, the product name or, while transfers run, the active-transfer chip in its place (when the
// window has no title bar of its own to carry it) and the collapse button, laid out at the full expanded width and
// clipped, so nothing reflows while the width animates. Collapsed: only the expand button, centred (the transfers item's badge keeps the count).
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

    // A layout of fixed parts around one that fills: the chip (or, without one, the product name) takes what the
    // mark and the collapse button leave, the same at every window width and in every language.
    RowLayout {
        id: full
        objectName: "headerRow"
        visible: root.expanded
        width: root.expandedWidth
        height: parent.height
        spacing: 10

        TaveloMark {
            objectName: "headerMark"
            Layout.leftMargin: 16
            Layout.alignment: Qt.AlignVCenter
            Layout.preferredWidth: 22
            Layout.preferredHeight: 22
            color: Kit.Theme.primaryColor
            Accessible.role: Accessible.Graphic
            Accessible.name: "Tavelo Transfer"
        }
        Text {
            objectName: "headerName"
            visible: !chip.active
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            Layout.alignment: Qt.AlignVCenter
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
            visible: active
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            Layout.preferredHeight: item ? item.implicitHeight : 0
            Layout.alignment: Qt.AlignVCenter
            active: root.carriesChip && root.activeCount !== 0 && root.chipSource != ""
            source: root.chipSource
            onLoaded: if (item.tapped) item.tapped.connect(() => Providers.router.go("/transfers"))
        }
        CollapseButton {
            id: collapse
            Layout.rightMargin: 12
            Layout.alignment: Qt.AlignVCenter
            expanded: true
        }
    }
    CollapseButton {
        anchors.centerIn: parent
        visible: !root.expanded
        expanded: false
    }
}
