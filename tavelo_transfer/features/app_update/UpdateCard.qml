import QtQuick
import Tavelo.App
import Tavelo.Kit as Kit

// The updater's card of the about page: the kit's settings card over the current controller (before it has
// initialised, with the version read at start-up), its switch, "Check now" and "Update to …".
Kit.UpdateSettingsCard {
    id: root

    readonly property QtObject updates: Providers.appUpdate

    objectName: "updateCard"
    model: updates ? updates.card : ({})
    productName: updates ? updates.productName : "Tavelo Transfer"
    // The kit's update glyph.
    icon: "\u21BB"

    onAutoCheckChanged: (on) => updates.setAutoCheck(on)
    onCheckNow: actions.openCheck()
    onUpdate: actions.openDetails()

    TransferUpdateActions {
        id: actions
    }
}
