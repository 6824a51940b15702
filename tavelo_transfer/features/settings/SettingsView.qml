import QtQuick
import QtQuick.Controls
import Tavelo.Kit
import Tavelo.App
import Tavelo.Settings

// The page of "/settings": the sub-navigation of the five sections on the left (220 px, wider when a label of the
// language needs it, so that no label is cut; a border on its right),
// and on the right the toolbar titled with the selected section and that section's body. The selected section is
// kept for the run (SettingsPage.section); a section's body is made anew each time it is shown.
Item {
    id: root

    property QtObject theme: Theme
    readonly property AppTexts texts: Providers.texts
    readonly property int section: SettingsPage.section
    readonly property list<string> glyphs: ["tune", "network", "shield", "devices", "info"]
    readonly property list<string> bodies: ["GeneralSection.qml", "NetworkSection.qml", "SecuritySection.qml",
                                   "DevicesSection.qml", "AboutSection.qml"]
    readonly property alias body: bodyLoader.item

    function labelOf(position) {
        return (texts.language, texts[SettingsPage.labelKey(position)])
    }

    readonly property real widestLabel: {
        let widest = 0
        for (let i = 0; i < SettingsPage.sectionCount; ++i)
            widest = Math.max(widest, tabMetrics.advanceWidth(labelOf(i)))
        return widest
    }

    objectName: "settingsView"

    FontMetrics {
        id: tabMetrics
        font.pixelSize: Theme.fontBody
        font.weight: Font.DemiBold
    }

    Item {
        id: subnav
        objectName: "settings-subnav"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        // The margins (12 + 13), the tab's insets (12 + 12), its glyph and the gap (16 + 10), then the widest label
        // as drawn when selected.
        width: Math.max(220, Math.ceil(root.widestLabel) + 12 + 13 + 24 + 16 + 10)

        ListView {
            id: tabs
            anchors.fill: parent
            anchors.margins: 12
            anchors.rightMargin: 13
            spacing: 2
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: SettingsPage.sectionCount
            ScrollBar.vertical: ScrollBar {}

            delegate: SectionTab {
                required property int index
                objectName: "settingsTab" + index
                width: tabs.width
                theme: root.theme
                glyph: root.glyphs[index]
                label: root.labelOf(index)
                selected: root.section === index
                onActivated: SettingsPage.section = index
            }
        }
        Rectangle {
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: 1
            color: root.theme.borderColor
        }
    }

    PageToolbar {
        id: toolbar
        anchors.left: subnav.right
        anchors.right: parent.right
        anchors.top: parent.top
        title: root.labelOf(root.section)
    }

    Loader {
        id: bodyLoader
        objectName: "settingsBody"
        anchors.left: subnav.right
        anchors.right: parent.right
        anchors.top: toolbar.bottom
        anchors.bottom: parent.bottom
        source: root.bodies[root.section]
        onLoaded: item.theme = Qt.binding(() => root.theme)
    }
}
