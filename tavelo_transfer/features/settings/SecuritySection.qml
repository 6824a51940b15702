import QtQuick
import QtQuick.Controls
import Tavelo.Kit
import Tavelo.App
import Tavelo.Settings

// Security: auto-accept from paired devices, and this device's certificate fingerprint with a copy button.
SectionBody {
    id: root

    readonly property QtObject settings: Providers.settings
    readonly property AppTexts texts: Providers.texts
    readonly property string fingerprint: Providers.localFingerprint

    objectName: "securitySection"

    SettingsGroup {
        theme: root.theme

        AppSettingTile {
            width: parent.width
            theme: root.theme
            title: root.texts.settingsAutoAcceptPaired
            subtitle: root.texts.settingsAutoAcceptSubtitle
            trailing: Switch {
                objectName: "autoAcceptSwitch"
                checked: root.settings.autoAcceptPaired
                onToggled: Providers.settings.setAutoAcceptPaired(checked)
            }
        }
    }

    SettingsGroup {
        theme: root.theme

        AppSettingTile {
            width: parent.width
            theme: root.theme
            title: root.texts.settingsDeviceFingerprint

            Item {
                width: parent.width
                height: Math.max(fingerprintText.height, copyButton.height)

                GroupedCode {
                    id: fingerprintText
                    objectName: "fingerprintText"
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    availableWidth: parent.width - copyButton.width - 8
                    text: SettingsPage.fingerprintDisplay(root.fingerprint)
                    font.pixelSize: Theme.fontSmall
                    color: root.theme.textPrimary
                }
                ToolButton {
                    id: copyButton
                    objectName: "copyFingerprint"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    icon.source: "image://tinted/copy/" + String(root.theme.iconColor).substring(1)
                    icon.width: 16
                    icon.height: 16
                    Accessible.name: root.texts.settingsCopyFingerprint
                    ToolTip.visible: hovered
                    ToolTip.text: root.texts.settingsCopyFingerprint
                    onClicked: SettingsPage.copyFingerprint(root.fingerprint)
                }
            }
        }
    }
}
