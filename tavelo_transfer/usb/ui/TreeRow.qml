import QtQuick
import Tavelo.Kit
import Tavelo.App
import Tavelo.Usb

// One folder of the explorer's tree: 26 high, indented by depth, an expand chevron only when the folder has
// children (pointing down when expanded; it toggles), a folder glyph and the name, bold when selected. A tap
// elsewhere on the row opens the folder.
Rectangle {
    id: root

    property string label
    property int depth: 0
    property bool expanded: false
    property bool hasChildren: false
    property bool selected: false

    signal toggle()
    signal open()

    implicitWidth: 220
    height: 26
    color: selected ? Theme.selectedOverlay : (hover.hovered ? Theme.hoverOverlay : "transparent")

    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: root.open()

    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }
    // The row opens; the chevron's own area above it toggles and keeps the press from the row.
    MouseArea {
        anchors.fill: parent
        onClicked: root.open()
    }

    Item {
        id: chevronBox
        objectName: "treeChevron"
        x: UsbViewRules.treeRowIndent(root.depth)
        width: 16
        height: parent.height
        visible: root.hasChildren

        GlyphImage {
            anchors.centerIn: parent
            name: "chevron_right"
            size: 12
            rotation: root.expanded ? 90 : 0
            color: Theme.textSecondary
        }
        MouseArea {
            objectName: "treeChevronArea"
            anchors.fill: parent
            onClicked: root.toggle()
        }
    }
    GlyphImage {
        id: folderGlyph
        x: chevronBox.x + chevronBox.width + 2
        anchors.verticalCenter: parent.verticalCenter
        name: "folder"
        size: 14
        color: Theme.textSecondary
    }
    Text {
        anchors.left: folderGlyph.right
        anchors.leftMargin: 6
        anchors.right: parent.right
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        text: root.label
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: Theme.fontBody
        font.weight: root.selected ? Font.DemiBold : Font.Normal
        color: Theme.textPrimary
    }
}
