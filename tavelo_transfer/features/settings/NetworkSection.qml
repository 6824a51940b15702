import QtQuick
import QtQuick.Controls
import Tavelo.Kit
import Tavelo.App
import Tavelo.Settings

// Network: who may see this device (everyone, paired devices only, or everyone for ten minutes) and the listen
// port. A port typed but not submitted is replaced by the stored one whenever the settings or the window change.
SectionBody {
    id: root

    readonly property QtObject settings: Providers.settings
    readonly property QtObject window: Providers.everyoneWindow
    readonly property AppTexts texts: Providers.texts
    // 0 everyone, 1 paired devices only, 2 everyone for now (the window is open).
    readonly property int choice: SettingsPage.visibleTo(window.isOpen, settings.visiblePairedOnly)
    readonly property alias portField: portField

    function resetPort() {
        const stored = String(root.settings.listenPort)
        if (portField.text !== stored)
            portField.text = stored
    }

    objectName: "networkSection"

    Connections {
        target: Providers.settings
        function onChanged() { root.resetPort() }
    }
    Connections {
        target: Providers.everyoneWindow
        function onStateChanged() { root.resetPort() }
    }

    SettingsGroup {
        theme: root.theme

        AppSettingTile {
            width: parent.width
            theme: root.theme
            title: root.texts.settingsVisibleTo
            subtitle: root.choice === 2
                      ? (root.texts.language, root.texts.visibleToWindowSubtitle(
                             SettingsPage.timeOfDay(root.window.expiresAt)))
                      : root.choice === 1 ? root.texts.visibleToPairedOnlySubtitle
                                          : root.texts.visibleToEveryoneSubtitle

            AppOptionGroup {
                objectName: "visibilityOptions"
                width: parent.width
                theme: root.theme
                layout: AppOptionLayout.Chips
                value: root.choice
                options: [
                    AppOption { value: 0; label: root.texts.visibleToEveryone },
                    AppOption { value: 1; label: root.texts.visibleToPairedOnly },
                    AppOption { value: 2; label: root.texts.visibleToEveryoneTenMinutes }
                ]
                onActivated: (value) => SettingsPage.chooseVisibleTo(value)
            }
        }
        AppSettingTile {
            width: parent.width
            theme: root.theme
            title: root.texts.settingsListenPort
            subtitle: root.texts.settingsListenPortSubtitle

            TextField {
                id: portField
                objectName: "portField"
                width: 120
                placeholderText: "53317"
                inputMethodHints: Qt.ImhDigitsOnly
                onTextChanged: {
                    const digits = SettingsPage.digitsOnly(text)
                    if (digits !== text) {
                        const cursor = Math.max(0, cursorPosition - (text.length - digits.length))
                        text = digits
                        cursorPosition = Math.min(cursor, digits.length)
                    }
                }
                onAccepted: {
                    if (SettingsPage.commitListenPort(text))
                        root.resetPort()
                }
                Component.onCompleted: text = String(root.settings.listenPort)
            }
        }
    }
}
