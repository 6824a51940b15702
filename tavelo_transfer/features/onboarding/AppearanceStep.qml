import QtQuick
import Tavelo.App
import Tavelo.Onboarding

// Appearance: three equally wide theme cards, dark, light and system; the stored mode is selected.
OnboardingStepLayout {
    id: root

    readonly property AppTexts texts: Providers.texts
    signal next()

    objectName: "appearanceStep"
    title: texts.onboardingAppearanceTitle
    subtitle: texts.onboardingAppearanceSubtitle
    maxWidth: OnboardingRules.maxWidth(2)

    Row {
        id: cards
        width: parent.width
        spacing: 12
        readonly property real cardWidth: (width - 2 * spacing) / 3

        Repeater {
            // themeMode: 0 system, 1 light, 2 dark
            model: [
                { mode: 2, glyph: "theme_dark", key: "settingsThemeDark" },
                { mode: 1, glyph: "theme_light", key: "settingsThemeLight" },
                { mode: 0, glyph: "theme_system", key: "settingsThemeSystem" }
            ]

            ThemeOption {
                required property var modelData
                objectName: "onboardingTheme" + modelData.mode
                width: cards.cardWidth
                label: (root.texts.language, root.texts[modelData.key])
                glyph: modelData.glyph
                selected: Providers.settings.themeMode === modelData.mode
                onChosen: Providers.settings.setThemeMode(modelData.mode)
            }
        }
    }

    actions: OnboardingPrimaryButton {
        label: root.texts.commonNext
        onClicked: root.next()
    }
}
