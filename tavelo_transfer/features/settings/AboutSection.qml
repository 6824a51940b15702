import QtQuick
import Tavelo.App
import Tavelo.Kit

// About: the application's about content (module Tavelo.About), under the section's theme.
Item {
    id: root

    property QtObject theme: Theme

    objectName: "aboutSection"

    Loader {
        id: content
        objectName: "aboutContentLoader"
        anchors.fill: parent
        source: Providers.pageAddress(Pages.AboutContent)
        onLoaded: item.theme = Qt.binding(() => root.theme)
    }
}
