import QtQuick
import Tavelo.Kit
import Tavelo.App
import Tavelo.Onboarding

// The privacy promise: a card of primary emphasis with the headline, its line, a divider and the four promises.
AppCard {
    id: root

    readonly property AppTexts texts: Providers.texts

    width: parent ? parent.width : implicitWidth
    height: column.height + 2 * topBottomInset
    emphasis: AppCardEmphasis.Primary

    Column {
        id: column
        width: parent.width
        spacing: 8

        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.texts.onboardingPrivacyPromise
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Theme.fontSubtitle
            font.weight: Font.DemiBold
            color: Theme.textPrimary
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.texts.onboardingPrivacyPromiseSub
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Theme.fontSmall
            color: Theme.textSecondary
        }
        Rectangle {
            width: parent.width
            height: 1
            color: Theme.dividerColor
        }
        Flow {
            id: promises
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width, implicitLine)
            spacing: 16
            readonly property real implicitLine: {
                let w = 0
                for (let i = 0; i < children.length; ++i)
                    w += children[i].implicitWidth + (i > 0 ? spacing : 0)
                return w
            }

            PromiseItem { text: root.texts.onboardingPrivacyDirect }
            PromiseItem { text: root.texts.onboardingPrivacyEncrypted }
            PromiseItem { text: root.texts.onboardingPrivacyNoAds }
            PromiseItem { text: root.texts.onboardingPrivacyNoAccount }
        }
    }
}
