import QtQuick
import Tavelo.App
import Tavelo.Transfer

// The title bar's chip of the active transfers (the slot "transferCountChip"): nothing while `count` is 0,
// otherwise a TransferCountChipView of the summary. `tapped` is the shell's way to the transfers page.
Item {
    id: root

    property QtObject summary: Providers.transferSummary
    readonly property int count: summary ? summary.count : 0

    signal tapped()

    objectName: "transferCountChip"
    implicitWidth: view.item ? view.item.implicitWidth : 0
    implicitHeight: view.item ? view.item.implicitHeight : 0

    // The view takes the width that the chip is given (the sidebar's header gives it less than 220 px).
    Loader {
        id: view
        width: root.width
        active: root.count > 0
        sourceComponent: TransferCountChipView {
            summary: root.summary
            onTapped: root.tapped()
        }
    }
}
