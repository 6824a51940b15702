import QtQuick
import Tavelo.App

// A section page under its section's theme, over the section's drifting artwork: the page registered for the route
// (or the placeholder) gets the section's theme object as its `theme` property and passes it on to the kit's
// components.
Item {
    id: root

    property int section: 0
    readonly property QtObject theme: Providers.sectionTheme(section)
    readonly property string route: Providers.nav.route(section)
    readonly property url pageSource: (Providers.pages.revision, Providers.pages.pageFor(route))
    readonly property alias page: loader.item
    readonly property alias background: background

    objectName: "sectionTheme"

    SectionBackground {
        id: background
        objectName: "sectionBackground"
        anchors.fill: parent
        section: root.section
        tint: root.theme.primaryColor
        motion: Providers.motion
    }
    Loader {
        id: loader
        anchors.fill: parent
        source: root.pageSource != "" ? root.pageSource : "SectionPlaceholder.qml"
        onLoaded: {
            if (item.hasOwnProperty("theme"))
                item.theme = Qt.binding(() => root.theme)
            if (item.hasOwnProperty("label") && root.pageSource == "")
                item.label = Qt.binding(() => (Providers.texts.language,
                                               Providers.texts[Providers.nav.labelKey(root.section)]))
        }
    }
}
