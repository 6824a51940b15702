import QtQuick
import QtQuick.Controls
import Tavelo.Kit
import Tavelo.App
import Tavelo.Settings

// General: device name and download folder; theme, language, bring to front and (outside Flatpak) the automatic
// phone mount; the welcome tour. Every change is stored at once. A name typed but not submitted is replaced by the
// stored one whenever the settings change.
SectionBody {
    id: root

    readonly property QtObject settings: Providers.settings
    readonly property AppTexts texts: Providers.texts
    readonly property alias nameField: nameField

    objectName: "generalSection"

    Connections {
        target: Providers.settings
        function onChanged() {
            if (nameField.text !== root.settings.deviceName)
                nameField.text = root.settings.deviceName
        }
    }

    SettingsGroup {
        theme: root.theme

        AppSettingTile {
            width: parent.width
            theme: root.theme
            title: root.texts.settingsDeviceName

            TextField {
                id: nameField
                objectName: "deviceNameField"
                width: 320
                placeholderText: root.texts.settingsDeviceNameHint
                maximumLength: SettingsPage.maxDeviceNameLength
                onAccepted: SettingsPage.commitDeviceName(text)
                // Set once: later changes go through the rule above, never through a binding.
                Component.onCompleted: text = root.settings.deviceName
            }
        }
        AppSettingTile {
            id: folderTile
            width: parent.width
            theme: root.theme
            title: root.texts.settingsDownloadDirectory

            Row {
                spacing: 12

                Text {
                    objectName: "downloadDirText"
                    readonly property bool isDefault: root.settings.downloadDir === ""
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.max(0, Math.min(implicitWidth, folderTile.width - 32 - changeButton.width - 12))
                    text: isDefault ? root.texts.settingsDownloadDirDefault : root.settings.downloadDir
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    font.family: isDefault ? Qt.application.font.family : "DejaVu Sans Mono"
                    font.pixelSize: Theme.fontSmall
                    color: root.theme.textSecondary
                }
                Button {
                    id: changeButton
                    objectName: "changeDownloadDir"
                    text: root.texts.commonChange
                    onClicked: Providers.folderPicker.pick(changeButton, root.texts.selectDownloadDirectory,
                                                           root.settings.downloadDir, (path) => {
                        if (path !== "")
                            Providers.settings.setDownloadDir(path)
                    })
                }
            }
        }
    }

    SettingsGroup {
        theme: root.theme

        AppSettingTile {
            width: parent.width
            theme: root.theme
            title: root.texts.settingsTheme

            AppOptionGroup {
                objectName: "themeOptions"
                theme: root.theme
                value: root.settings.themeMode
                options: [
                    AppOption { value: 0; label: root.texts.settingsThemeSystem; icon: "\u25D0" },
                    AppOption { value: 1; label: root.texts.settingsThemeLight; icon: "\u2600" },
                    AppOption { value: 2; label: root.texts.settingsThemeDark; icon: "\u263E" }
                ]
                onActivated: (value) => Providers.settings.setThemeMode(value)
            }
        }
        AppSettingTile {
            width: parent.width
            theme: root.theme
            title: root.texts.settingsLanguage

            AppOptionGroup {
                objectName: "languageOptions"
                width: parent.width
                theme: root.theme
                layout: AppOptionLayout.Chips
                value: root.settings.language
                options: [
                    AppOption { value: "en"; label: root.texts.settingsLanguageEnglish },
                    AppOption { value: "de"; label: root.texts.settingsLanguageGerman },
                    AppOption { value: "es"; label: root.texts.settingsLanguageSpanish },
                    AppOption { value: "fr"; label: root.texts.settingsLanguageFrench },
                    AppOption { value: "nl"; label: root.texts.settingsLanguageDutch },
                    AppOption { value: "pt"; label: root.texts.settingsLanguagePortuguese }
                ]
                onActivated: (value) => Providers.settings.setLanguage(value)
            }
        }
        AppSettingTile {
            width: parent.width
            theme: root.theme
            title: root.texts.settingsRaiseWindow
            subtitle: root.texts.settingsRaiseWindowSubtitle
            trailing: Switch {
                objectName: "raiseWindowSwitch"
                checked: root.settings.bringToFrontOnRequest
                onToggled: Providers.settings.setBringToFrontOnRequest(checked)
            }
        }
        AppSettingTile {
            objectName: "autoMountRow"
            width: parent.width
            visible: !FilePaths.flatpak
            theme: root.theme
            title: root.texts.settingsAutoMountUsb
            subtitle: root.texts.settingsAutoMountUsbSubtitle
            trailing: Switch {
                objectName: "autoMountSwitch"
                checked: root.settings.autoMountUsb
                onToggled: Providers.settings.setAutoMountUsb(checked)
            }
        }
    }

    SettingsGroup {
        theme: root.theme

        AppSettingTile {
            width: parent.width
            theme: root.theme
            title: root.texts.onboardingReplayTitle
            subtitle: root.texts.onboardingReplaySubtitle
            trailing: Button {
                objectName: "replayOnboarding"
                text: root.texts.onboardingReplayAction
                onClicked: {
                    Providers.onboarding.replay()
                    if (root.visible)
                        Providers.router.go("/onboarding")
                }
            }
        }
    }
}
