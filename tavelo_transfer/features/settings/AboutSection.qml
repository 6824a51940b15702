import QtQuick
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
        source: "qrc:/qt/qml/Tavelo/About/AboutContent.qml"
        onLoaded: item.theme = Qt.binding(() => root.theme)
    }
}
