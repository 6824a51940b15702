import QtQuick
import Tavelo.Kit
import Tavelo.App
import Tavelo.Onboarding

// Welcome: the mark, the privacy promise and the language (choosing one re-texts the onboarding at once).
OnboardingStepLayout {
    id: root

    readonly property AppTexts texts: Providers.texts
    signal next()

    objectName: "welcomeStep"
    showMark: true
    title: texts.onboardingWelcomeTitle
    subtitle: texts.onboardingWelcomeSubtitle
    maxWidth: OnboardingRules.maxWidth(0)

    PrivacyPromise {}
    Text {
        text: root.texts.settingsLanguage
        textFormat: Text.PlainText
        font.pixelSize: Theme.fontBody
        font.weight: Font.DemiBold
        color: Theme.textPrimary
    }
    AppOptionGroup {
        objectName: "onboardingLanguages"
        width: parent.width
        layout: AppOptionLayout.Chips
        value: Providers.settings.language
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

    actions: OnboardingPrimaryButton {
        objectName: "onboardingGetStarted"
        label: root.texts.onboardingGetStarted + "  \u2192"
        onClicked: root.next()
    }
}
