import QtQuick
import Tavelo.App
import QtQuick.Controls

// What "/onboarding" shows until the onboarding itself exists: only "Skip", which completes the onboarding and
// goes to "/", so that a first start is never stuck.
Rectangle {
    id: root

    objectName: "onboardingSkipPage"
    color: Providers.tones.canvasTone

    Button {
        objectName: "onboarding-skip"
        anchors.centerIn: parent
        text: (Providers.texts.language, Providers.texts.commonSkip)
        focus: true
        onClicked: {
            Providers.onboarding.complete()
            Providers.router.go("/")
        }
    }
}
