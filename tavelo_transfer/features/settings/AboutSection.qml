import QtQuick
import Tavelo.Kit
import Tavelo.Settings

// About: the application's about content.
SectionBody {
    id: root

    objectName: "aboutSection"
}
