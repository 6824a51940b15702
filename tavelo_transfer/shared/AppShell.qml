import QtQuick
import QtQuick.Layouts
import Tavelo.Kit as Kit

// The shell frame, top to bottom: the title bar, the invisible notification host, the update bar's slot (no
// height until the update bar exists), then the sidebar, a 1-px divider and the current section under its theme.
Rectangle {
    id: root

    property string location: Providers.router.location
    readonly property int current: Providers.nav.fromRoute(location)

    objectName: "appShell"
    color: Providers.tones.canvasTone

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        CustomTitleBar {
            Layout.fillWidth: true
        }
        NotificationHost {}
        Loader {
            id: updateBar
            objectName: "updateBarSlot"
            Layout.fillWidth: true
            Layout.preferredHeight: item ? item.implicitHeight : 0
            source: (Providers.pages.revision, Providers.pages.slotFor("updateBar"))
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            AppSidebar {
                Layout.fillHeight: true
                Layout.preferredWidth: width
                current: root.current
                onSelected: (position) => Providers.router.go(Providers.nav.route(position))
            }
            Rectangle {
                objectName: "sidebarDivider"
                Layout.fillHeight: true
                Layout.preferredWidth: 1
                color: Kit.Theme.borderColor
            }
            SectionTheme {
                Layout.fillWidth: true
                Layout.fillHeight: true
                section: root.current
            }
        }
    }
}
