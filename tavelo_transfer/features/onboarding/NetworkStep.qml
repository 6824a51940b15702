import QtQuick
import QtQuick.Controls
import Tavelo.Kit
import Tavelo.App
import Tavelo.Onboarding

// Network: what discovery and transfers need of the network and the firewall, with a way into the desktop's
// network settings when one of the known programs is installed.
OnboardingStepLayout {
    id: root

    readonly property AppTexts texts: Providers.texts
    readonly property bool canOpenSettings: OnboardingRules.networkSettingsAvailable()
    signal next()

    objectName: "networkStep"
    title: texts.onboardingNetworkTitle
    subtitle: texts.onboardingNetworkSubtitleMacos
    maxWidth: OnboardingRules.maxWidth(1)

    OnboardingInfoTile {
        title: root.texts.onboardingNetworkLocalNetwork
        body: root.texts.onboardingNetworkLocalNetworkDesc
        trailing: ToolButton {
            objectName: "onboardingOpenSettingsIcon"
            visible: root.canOpenSettings
            icon.source: "image://tinted/open_external/" + String(Theme.iconColor).substring(1)
            Accessible.name: root.texts.onboardingOpenSystemSettings
            ToolTip.visible: hovered
            ToolTip.text: root.texts.onboardingOpenSystemSettings
            onClicked: OnboardingRules.openNetworkSettings()
        }
    }
    OnboardingInfoTile {
        title: root.texts.onboardingNetworkIncoming
        body: root.texts.onboardingNetworkIncomingDesc
    }
    OnboardingInfoTile {
        objectName: "onboardingPortsTile"
        title: root.texts.onboardingNetworkPorts
        body: (root.texts.language, root.texts.onboardingNetworkPortsDesc(String(Providers.settings.listenPort),
                                                                           "53418"))
    }

    actions: [
        Button {
            objectName: "onboardingSkipForNow"
            text: root.texts.onboardingSkipForNow
            onClicked: root.next()
        },
        OnboardingPrimaryButton {
            objectName: "onboardingOpenSettings"
            visible: root.canOpenSettings
            label: root.texts.onboardingOpenSystemSettings
            onClicked: OnboardingRules.openNetworkSettings()
        }
    ]
}
