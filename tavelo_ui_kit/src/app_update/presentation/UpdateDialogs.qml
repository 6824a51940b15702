import QtQuick
import Tavelo.Kit

// Opens the update dialogs over one presenter: the check dialog (a user-started check begins as it opens), the
// details and the download dialog. The check dialog's details and download buttons close it and open the other
// dialog, while this opener still exists. `openDownloadPage` is the application's.
//
//     UpdateDialogs { id: updateDialogs; presenter: ...; onOpenDownloadPage: ... }
//     updateDialogs.showCheck()
Item {
    id: root

    property QtObject presenter

    signal openDownloadPage()

    function showCheck() {
        presenter.startCheck()
        var dialog = checkComponent.createObject(root, { presenter: root.presenter })
        dialog.open()
        return dialog
    }
    function showDetails() {
        var dialog = detailsComponent.createObject(root, { presenter: root.presenter })
        dialog.open()
        return dialog
    }
    function showDownload() {
        var dialog = downloadComponent.createObject(root, { session: root.presenter.newDownloadSession() })
        dialog.open()
        return dialog
    }

    Component {
        id: checkComponent
        UpdateCheckDialog {
            id: check
            onClosed: check.destroy()
            onDetails: { check.close(); root.showDetails() }
            onDownload: { check.close(); root.showDownload() }
            onOpenDownloadPage: root.openDownloadPage()
        }
    }
    Component {
        id: detailsComponent
        UpdateDetailsDialog {
            id: details
            onClosed: details.destroy()
            onDownload: root.showDownload()
            onOpenDownloadPage: root.openDownloadPage()
        }
    }
    Component {
        id: downloadComponent
        UpdateDownloadDialog {
            id: download
            onClosed: download.destroy()
        }
    }
}
