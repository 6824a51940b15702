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

    Loader {
        id: view
        active: root.count > 0
        sourceComponent: TransferCountChipView {
            summary: root.summary
            onTapped: root.tapped()
        }
    }
}
