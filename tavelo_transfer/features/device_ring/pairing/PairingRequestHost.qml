import QtQuick
import Tavelo.Pairing

// The host of pair requests from other devices, for the root's slot "pairingRequestHost": it shows the queue's
// head in a request dialog over the window, one at a time, for as long as it exists. It draws nothing itself.
Item {
    id: root

    objectName: "pairingRequestHost"
    Component.onCompleted: PairingViews.attachRequestHost(root)
}
