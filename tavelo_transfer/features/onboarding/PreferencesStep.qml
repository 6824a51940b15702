import QtQuick
import QtQuick.Controls
import Tavelo.Kit
import Tavelo.App
import Tavelo.Settings
import Tavelo.Onboarding

// Preferences: the device name (seeded once from the stored name, never overwritten later; committed on Enter, on
// this step's Next and on a press outside the field while it has the focus), the download folder, auto-accept and
// clipboard sync.
OnboardingStepLayout {
    id: root

    readonly property AppTexts texts: Providers.texts
    readonly property QtObject settings: Providers.settings
    readonly property alias nameField: nameField
    property bool seeded: false
    signal next()

    function seed() {
        const name = OnboardingRules.seedName(seeded, settings.deviceName)
        if (name !== undefined) {
            nameField.text = name
            seeded = true
        }
    }

    objectName: "preferencesStep"
    title: texts.onboardingPreferencesTitle
    subtitle: texts.onboardingPreferencesSubtitle
    maxWidth: OnboardingRules.maxWidth(3)

    Component.onCompleted: seed()
    Connections {
        target: Providers.settings
        function onChanged() { root.seed() }
    }

    Column {
        width: parent.width
        spacing: 6

        Text {
            text: root.texts.settingsDeviceName
            textFormat: Text.PlainText
            font.pixelSize: Theme.fontBody
            font.weight: Font.DemiBold
            color: Theme.textPrimary
        }
        TextField {
            id: nameField
            objectName: "onboarding-device-name"
            width: parent.width
            maximumLength: SettingsPage.maxDeviceNameLength
            EnterKey.type: Qt.EnterKeyDone
            onAccepted: SettingsPage.commitDeviceName(text)
            // Called by the page when a press outside the field has taken its focus.
            function commitOnTapOutside() { SettingsPage.commitDeviceName(text) }
        }
        Text {
            width: parent.width
            text: root.texts.onboardingPrefDeviceNameHelper
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Theme.fontSmall
            color: Theme.textSecondary
        }
    }
    OnboardingInfoTile {
        objectName: "onboardingFolderTile"
        title: root.texts.settingsDownloadDirectory
        body: root.settings.downloadDir !== "" ? root.settings.downloadDir : root.texts.settingsDownloadDirDefault
        monospace: root.settings.downloadDir !== ""
        trailing: Button {
            id: changeFolder
            objectName: "onboardingChangeFolder"
            text: root.texts.commonChange
            onClicked: Providers.folderPicker.pick(changeFolder, root.texts.settingsDownloadDirectory,
                                                   root.settings.downloadDir, (path) => {
                if (path !== "")
                    Providers.settings.setDownloadDir(path)
            })
        }
    }
    AppCard {
        width: parent.width
        height: toggles.height
        padding: 0

        Column {
            id: toggles
            width: parent.width

            ToggleTile {
                objectName: "onboardingAutoAccept"
                width: parent.width
                title: root.texts.settingsAutoAcceptPaired
                subtitle: root.texts.settingsAutoAcceptSubtitle
                value: root.settings.autoAcceptPaired
                onToggled: (value) => Providers.settings.setAutoAcceptPaired(value)
            }
            Rectangle {
                width: parent.width
                height: 1
                color: Theme.dividerColor
            }
            ToggleTile {
                objectName: "onboardingClipboard"
                width: parent.width
                title: root.texts.onboardingPrefClipboard
                subtitle: root.texts.onboardingPrefClipboardDesc
                value: root.settings.enableClipboardSync
                onToggled: (value) => Providers.settings.setEnableClipboardSync(value)
            }
        }
    }
    Text {
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: root.texts.onboardingPreferencesFootnote
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: Theme.fontSmall
        color: Theme.textHint
    }

    actions: OnboardingPrimaryButton {
        objectName: "onboardingPreferencesNext"
        label: root.texts.commonNext
        onClicked: {
            SettingsPage.commitDeviceName(nameField.text)
            root.next()
        }
    }
}
