import QtQuick
import QtQuick.Controls
import Tavelo.Kit

// The format and the folder of a download. `session` (UpdateDownloadDialogState) holds the dialog's state; the
// download starts only after the folder passed the write probe, and the dialog then closes.
TvDialog {
    id: dialog

    property QtObject session
    readonly property var texts: session ? session.texts : ({})
    readonly property bool managed: session ? session.managed : false

    title: session ? session.title : ""
    initialWidth: managed ? 560 : 580
    initialHeight: managed ? 260 : 460
    minimumWidth: managed ? 360 : 420
    minimumHeight: managed ? 220 : 320
    resizable: true
    onCloseRequested: dialog.close()
    onClosed: if (session) session.requestClose()
    Component.onCompleted: if (session) session.requestLoad()

    Connections {
        target: dialog.session
        function onStarted() { dialog.close() }
    }

    actions: [
        Button {
            objectName: "update-download-cancel"
            text: dialog.managed ? (dialog.texts.close || "") : (dialog.texts.cancel || "")
            onClicked: dialog.close()
        },
        Button {
            objectName: "update-download-start"
            visible: !dialog.managed
            highlighted: true
            enabled: dialog.session ? dialog.session.canStart : false
            text: dialog.texts.download || ""
            onClicked: dialog.session.requestStart()
        }
    ]

    UpdatesManagedNotice {
        x: 20
        y: 20
        width: parent.width - 40
        visible: dialog.managed
    }
    ProgressRing {
        anchors.centerIn: parent
        visible: !dialog.managed && dialog.session !== null && dialog.session.loading
        color: Theme.primaryColor
    }
    Column {
        objectName: "update-download-load-error"
        x: 20
        y: 20
        width: parent.width - 40
        visible: dialog.session !== null && dialog.session.loadErrorText !== ""
        spacing: 6
        Text {
            text: dialog.texts.failedTitle || ""
            font.pixelSize: Theme.fontBodyLarge
            font.weight: Font.DemiBold
            color: Theme.textPrimary
        }
        Text {
            width: parent.width
            text: dialog.session ? dialog.session.loadErrorText : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.textSecondary
        }
    }
    Flickable {
        anchors.fill: parent
        anchors.margins: 20
        visible: dialog.session !== null && !dialog.managed && !dialog.session.loading
                 && dialog.session.loadErrorText === ""
        contentHeight: column.implicitHeight
        clip: true

        Column {
            id: column
            width: parent.width
            spacing: 10

            Text {
                text: dialog.texts.formatSectionTitle || ""
                font.pixelSize: Theme.fontBodyLarge
                font.weight: Font.DemiBold
                color: Theme.textPrimary
            }
            Repeater {
                model: dialog.session ? dialog.session.formats : []

                AppCard {
                    required property var modelData
                    objectName: "update-download-row-" + modelData.key
                    width: column.width
                    tappable: true
                    selected: dialog.session.selectedKeyText === modelData.key
                    onTapped: dialog.session.requestSelect(modelData.key)

                    Row {
                        spacing: 10
                        RadioButton {
                            anchors.verticalCenter: parent.verticalCenter
                            checked: dialog.session.selectedKeyText === modelData.key
                            onClicked: dialog.session.requestSelect(modelData.key)
                        }
                        Column {
                            anchors.verticalCenter: parent.verticalCenter
                            Text {
                                text: modelData.label
                                textFormat: Text.PlainText
                                font.weight: Font.DemiBold
                                color: Theme.textPrimary
                            }
                            Text {
                                text: modelData.subtitle
                                textFormat: Text.PlainText
                                font.pixelSize: Theme.fontSmall
                                color: Theme.textSecondary
                            }
                        }
                    }
                }
            }
            Text {
                text: dialog.texts.saveInSectionTitle || ""
                font.pixelSize: Theme.fontBodyLarge
                font.weight: Font.DemiBold
                color: Theme.textPrimary
            }
            Row {
                width: column.width
                spacing: 8
                Rectangle {
                    width: parent.width - chooseButton.width - 8
                    height: chooseButton.height
                    radius: Theme.borderRadiusSm
                    color: "transparent"
                    border.color: Theme.borderColor
                    Text {
                        objectName: "update-download-folder"
                        anchors.fill: parent
                        anchors.leftMargin: 8
                        anchors.rightMargin: 8
                        verticalAlignment: Text.AlignVCenter
                        text: dialog.session ? dialog.session.folderText : ""
                        textFormat: Text.PlainText
                        elide: Text.ElideMiddle
                        color: Theme.textPrimary
                    }
                }
                Button {
                    id: chooseButton
                    objectName: "update-download-choose-folder"
                    text: dialog.texts.chooseFolder || ""
                    onClicked: dialog.session.requestChooseFolder()
                }
            }
            AppAlert {
                objectName: "update-download-folder-error"
                width: column.width
                visible: dialog.session !== null && dialog.session.folderErrorText !== ""
                tone: AppAlertTone.Error
                message: dialog.session ? dialog.session.folderErrorText : ""
            }
            Text {
                objectName: "update-download-picker-unavailable"
                width: column.width
                visible: dialog.session !== null && dialog.session.pickerUnavailable
                text: dialog.texts.folderPickerUnavailable || ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Theme.fontSmall
                color: Theme.textSecondary
            }
        }
    }
}
