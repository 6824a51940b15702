import QtQuick
import Tavelo.App
import Tavelo.Kit as Kit

// The update bar under the shell's title bar (slot "updateBar"): the kit's bar over the current controller's
// prompt; no height while there is nothing to say.
Kit.UpdateBar {
    id: root

    readonly property QtObject updates: Providers.appUpdate

    objectName: "transferUpdateBar"
    model: updates ? updates.bar : ({})

    onDownload: actions.openDownload()
    onDetails: actions.openDetails()
    onLater: updates.later()
    onCancel: updates.cancelDownload()
    onShowInFolder: updates.showInFolder()
    onRetry: updates.retry()
    onOpenDownloadPage: actions.openDownloadPage()

    TransferUpdateActions {
        id: actions
    }
}
