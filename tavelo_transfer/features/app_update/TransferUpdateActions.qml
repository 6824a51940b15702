import QtQuick
import Tavelo.App
import Tavelo.Kit as Kit

// The update dialogs of one place in the window (the bar, the about page's card): details, a user-started check
// and the download, over the current controller, with the folder dialog over this item's window. Takes no space.
Item {
    id: root

    width: 0
    height: 0

    readonly property QtObject updates: Providers.appUpdate

    function openDetails() { return dialogs.showDetails() }
    function openCheck() { return dialogs.showCheck() }
    function openDownload() { return dialogs.showDownload() }
    function openDownloadPage() { if (updates) updates.openDownloadPage() }

    Kit.UpdateDialogs {
        id: dialogs
        presenter: root.updates ? (root.updates.revision, root.updates.presenterFor(root)) : null
        onOpenDownloadPage: root.openDownloadPage()
    }
}
