import QtQuick
import Tavelo.App
import QtQuick.Window
import Tavelo.Kit as Kit

// The root of the App's views, in the window's content item below the launch splash. From outside in: the
// notification host, the edit commands, the pairing-request host's slot, the phones' explorer pages' slot, the
// opened-files host's slot, then the
// routed page: the onboarding on its own, every other route inside the shell. Dialogs open on the window's
// overlay. A theme change fades: a picture of the window as it was lies on top and fades out over 200 ms.
// What the first page does not need waits for the window's first frame: the hosts of the dialogs (which open on an
// event, never at once) and the updater.
Item {
    id: root

    readonly property string location: Providers.router.location
    readonly property bool onboarding: location === "/onboarding"
    // True from the window's first frame on.
    property bool afterFirstFrame: false

    objectName: "appRoot"
    focus: true

    Kit.TvNotificationHost {
        id: notificationHost
        anchors.fill: parent
        history: false
        spacing: 16

        Kit.StandardEditMenuBar {
            id: editMenuBar
            anchors.fill: parent
            applicationName: "Tavelo Transfer"

            Loader {
                objectName: "pairingRequestHostSlot"
                anchors.fill: parent
                active: root.afterFirstFrame
                source: (Providers.pages.revision, Providers.pages.slotFor("pairingRequestHost"))
            }
            Loader {
                objectName: "androidExplorerHostSlot"
                anchors.fill: parent
                active: root.afterFirstFrame
                source: (Providers.pages.revision, Providers.pages.slotFor("androidExplorerHost"))
            }
            Loader {
                objectName: "openFilesHostSlot"
                anchors.fill: parent
                active: root.afterFirstFrame
                source: (Providers.pages.revision, Providers.pages.slotFor("openFilesHost"))
            }
            Loader {
                id: page
                objectName: "routedPage"
                anchors.fill: parent
                focus: true
                readonly property url onboardingPage: (Providers.pages.revision, Providers.pages.pageFor("/onboarding"))
                source: root.onboarding ? (onboardingPage != "" ? onboardingPage : "OnboardingSkipPage.qml")
                                        : "AppShell.qml"
            }
        }
    }

    Image {
        id: fade
        objectName: "themeFade"
        anchors.fill: parent
        visible: opacity > 0
        opacity: 0
        NumberAnimation on opacity {
            id: fadeOut
            running: false
            from: 1
            to: 0
            duration: 200
            onFinished: fade.source = ""
        }
    }

    function fadeTheme() {
        const grabbing = notificationHost.grabToImage((result) => {
            fade.source = result.url
            fade.opacity = 1
            Providers.appearance.commitTheme()
            fadeOut.restart()
        })
        if (!grabbing)
            Providers.appearance.commitTheme()
        else
            fadeSafety.restart()
    }

    // A picture that never comes (a window that is not exposed) holds the theme back no longer than this.
    Timer {
        id: fadeSafety
        interval: 300
        onTriggered: Providers.appearance.commitTheme()
    }

    Connections {
        target: Providers.appearance
        function onFadeRequested() { root.fadeTheme() }
    }
    Connections {
        target: root.Window.window
        enabled: !root.afterFirstFrame
        function onFrameSwapped() { root.afterFirstFrame = true }
    }
    // The updater starts once the settings are loaded, and each new controller (a changed portalUrl) once.
    onAfterFirstFrameChanged: if (Providers.appUpdate) Providers.appUpdate.startWhenLoaded()
    Component.onCompleted: {
        if (Providers.appearance)
            Providers.appearance.fadeAttached = true
    }
    Component.onDestruction: if (Providers.appearance) Providers.appearance.fadeAttached = false
}
