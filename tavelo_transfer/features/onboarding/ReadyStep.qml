import QtQuick
import Tavelo.Kit
import Tavelo.App
import Tavelo.Onboarding

// Ready: the recap of the name, the folder and the ports (the stored port, even before a restart applies it).
OnboardingStepLayout {
    id: root

    readonly property AppTexts texts: Providers.texts
    readonly property QtObject settings: Providers.settings
    signal finish()

    objectName: "readyStep"
    title: texts.onboardingReadyTitle
    subtitle: texts.onboardingReadySubtitle
    maxWidth: OnboardingRules.maxWidth(4)

    AppCard {
        width: parent.width
        height: recap.height
        padding: 0

        Column {
            id: recap
            width: parent.width

            RecapRow {
                objectName: "recapName"
                label: root.texts.onboardingReadyVisibleAs
                value: root.settings.deviceName
            }
            Rectangle { width: parent.width; height: 1; color: Theme.dividerColor }
            RecapRow {
                objectName: "recapFolder"
                label: root.texts.onboardingReadyFilesLandIn
                value: root.settings.downloadDir !== "" ? root.settings.downloadDir
                                                        : root.texts.settingsDownloadDirDefault
                monospace: root.settings.downloadDir !== ""
            }
            Rectangle { width: parent.width; height: 1; color: Theme.dividerColor }
            RecapRow {
                objectName: "recapPorts"
                label: root.texts.onboardingReadyListeningOn
                value: (root.texts.language, root.texts.onboardingReadyPortValue(String(root.settings.listenPort),
                                                                                  "53418"))
            }
        }
    }

    actions: OnboardingPrimaryButton {
        objectName: "onboardingFindMyDevices"
        label: root.texts.onboardingFindMyDevices
        glyph: "\u25CE"
        onClicked: root.finish()
    }
}
