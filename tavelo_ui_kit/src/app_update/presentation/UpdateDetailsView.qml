import QtQuick
import QtQuick.Controls
import Tavelo.Kit

// A release's details: version, release line, badges, alerts, the download section and the release notes. `model`
// is the presenter's details map; links of the notes open only through the presenter (http and https).
Item {
    id: root

    property QtObject presenter
    property var model: ({})
    readonly property var texts: presenter ? presenter.texts : ({})

    signal download()
    signal cancel()
    signal showInFolder()

    UpdatesManagedNotice {
        width: root.width
        visible: root.model.content === "managed"
    }
    Text {
        anchors.centerIn: parent
        visible: root.model.content === "noInfo"
        text: root.texts.noInfoAvailable || ""
        textFormat: Text.PlainText
        color: Theme.textSecondary
    }
    Flickable {
        anchors.fill: parent
        visible: root.model.content === "release"
        contentHeight: column.implicitHeight
        clip: true

        Column {
            id: column
            width: parent.width
            spacing: 12

            Column {
                spacing: 4
                Text {
                    objectName: "update-details-version"
                    text: root.model.heading || ""
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.fontHeadlineLarge
                    font.weight: Font.DemiBold
                    color: Theme.textPrimary
                }
                Text {
                    objectName: "update-details-released"
                    text: root.model.releaseLine || ""
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.fontSmall
                    color: Theme.textSecondary
                }
                Row {
                    spacing: 6
                    Repeater {
                        model: root.model.badges || []
                        AppBadge {
                            required property var modelData
                            label: modelData.text
                            tone: modelData.tone === "error" ? AppBadgeTone.Error
                                : modelData.tone === "warning" ? AppBadgeTone.Warning : AppBadgeTone.Neutral
                        }
                    }
                }
            }
            AppAlert {
                objectName: "update-details-critical"
                width: column.width
                visible: root.model.criticalAlert === true
                tone: AppAlertTone.Error
                title: root.texts.criticalSecurityHeaderTitle || ""
                message: root.texts.criticalSecurityHeaderMessage || ""
            }
            AppAlert {
                objectName: "update-details-error"
                width: column.width
                visible: (root.model.errorMessage || "") !== ""
                tone: AppAlertTone.Error
                title: root.texts.failedTitle || ""
                message: root.model.errorMessage || ""
            }
            Column {
                objectName: "update-details-download-section"
                width: column.width
                visible: root.model.section !== "none" && root.model.section !== undefined
                spacing: 8

                Text {
                    text: root.texts.download || ""
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.fontBodyLarge
                    font.weight: Font.DemiBold
                    color: Theme.textPrimary
                }
                AppCard {
                    objectName: "update-details-progress"
                    width: parent.width
                    visible: root.model.section === "progress"
                    Column {
                        width: parent.width
                        spacing: 6
                        Row {
                            spacing: 8
                            ProgressRing { color: Theme.primaryColor; running: parent.visible }
                            Text { text: root.texts.downloading || ""; color: Theme.textPrimary }
                            Button {
                                objectName: "update-details-cancel"
                                flat: true
                                text: root.texts.cancel || ""
                                onClicked: root.cancel()
                            }
                        }
                        ProgressBar { width: parent.width; from: 0; to: 1; value: root.model.progress || 0 }
                        Text { text: root.model.percentText || ""; color: Theme.textSecondary; font.pixelSize: Theme.fontSmall }
                    }
                }
                UpdateSavedFileView {
                    width: parent.width
                    visible: root.model.section === "saved"
                    presenter: root.presenter
                    labels: root.texts
                    path: root.model.installerPath || ""
                    onShowInFolder: root.showInFolder()
                    onDownloadAnother: root.download()
                }
                Button {
                    objectName: "update-details-download"
                    visible: root.model.section === "button"
                    highlighted: true
                    text: "\u2B07  " + (root.texts.downloadEllipsis || "")
                    onClicked: root.download()
                }
            }
            Column {
                width: column.width
                visible: (root.model.releaseNotesHtml || "") !== ""
                spacing: 8

                Text {
                    text: root.texts.releaseNotes || ""
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.fontBodyLarge
                    font.weight: Font.DemiBold
                    color: Theme.textPrimary
                }
                AppCard {
                    width: parent.width
                    Text {
                        objectName: "update-details-notes"
                        width: parent.width
                        // Rich text takes link colours from the document: the reader's fixed blue becomes the accent.
                        text: (root.model.releaseNotesHtml || "").replace(/color:#0000ff;/g,
                                                                          "color:" + Theme.primaryColor + ";")
                        textFormat: Text.RichText
                        wrapMode: Text.Wrap
                        color: Theme.textPrimary
                        onLinkActivated: function(link) { root.presenter.openLink(link) }
                    }
                }
            }
        }
    }
}
