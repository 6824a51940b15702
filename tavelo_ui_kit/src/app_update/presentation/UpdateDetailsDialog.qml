import QtQuick
import QtQuick.Controls
import Tavelo.Kit

// The release details, following every change of the controller through `presenter`.
TvDialog {
    id: dialog

    property QtObject presenter
    readonly property var model: presenter ? presenter.details : ({})
    readonly property var texts: presenter ? presenter.texts : ({})

    signal download()
    signal openDownloadPage()

    title: presenter ? presenter.detailsTitle : ""
    initialWidth: 640
    initialHeight: 600
    minimumWidth: 420
    minimumHeight: 320
    resizable: true
    onCloseRequested: dialog.close()

    actions: [
        Button {
            objectName: "update-dialog-skip"
            visible: dialog.model.canSkip === true
            text: dialog.texts.skipVersion || ""
            onClicked: if (dialog.presenter.skip()) dialog.close()
        },
        Button {
            objectName: "update-dialog-close"
            text: dialog.texts.close || ""
            onClicked: dialog.close()
        }
    ]

    Column {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 12

        AppAlert {
            id: notice
            objectName: "update-dialog-no-installer"
            width: parent.width
            visible: dialog.model.noInstallerNotice === true
            message: dialog.texts.noInstallerForPlatform || ""
            Button {
                objectName: "update-dialog-open-download-page"
                text: dialog.texts.openDownloadPage || ""
                onClicked: dialog.openDownloadPage()
            }
        }
        UpdateDetailsView {
            width: parent.width
            height: parent.height - (notice.visible ? notice.height + 12 : 0)
            presenter: dialog.presenter
            model: dialog.model
            onDownload: dialog.download()
            onCancel: dialog.presenter.run("cancel")
            onShowInFolder: dialog.presenter.run("showInFolder")
        }
    }
}
