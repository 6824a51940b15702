import QtQuick
import Tavelo.Kit
import Tavelo.App

// What can be done with a phone on the cable, as an alert with the state's tone, title and message (from the
// CablePanelModel), without actions.
AppAlert {
    id: root

    property QtObject cable

    objectName: "cableStateBanner"
    tone: cable ? cable.bannerTone : AppAlertTone.Info
    title: cable ? (Providers.texts.language, cable.bannerTitle) : ""
    message: cable ? (Providers.texts.language, cable.bannerMessage) : ""
}
