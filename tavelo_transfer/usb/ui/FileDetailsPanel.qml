import QtQuick
import QtQuick.Controls
import Tavelo.Kit
import Tavelo.App
import Tavelo.Usb

// The Android explorer's side panel about the selected entry: the preview, name and kind, size, exact size, date and
// location, and the actions the page hands in (an action that is null hides its row). It holds no state: the page
// sets `entry`, `childCount` and the actions; FileDetailsPanelModel gives the texts.
Rectangle {
    id: root

    // An AndroidFsEntry, or null for no selection.
    property var entry: null
    // The texts (AppLocalizations); the page hands in its own, in its language.
    property AppTexts texts: Providers.texts
    // The page's glyph for a file name.
    property var iconFor: function (name) { return "file_generic" }
    // A ThumbnailCache, or null.
    property QtObject thumbnails: null
    // A folder's items once counted; -1 before and for files.
    property int childCount: -1
    property var openFolderAction: null
    property var downloadAction: null
    property var copyPathAction: null
    property var renameAction: null
    property var deleteAction: null
    readonly property alias model: details

    signal close()

    width: 280
    color: Theme.surfaceColor

    FileDetailsPanelModel {
        id: details
        language: root.texts ? root.texts.language : "en"
        entry: root.entry
        childCount: root.childCount
    }

    Rectangle {
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: 1
        color: Theme.borderColor
    }

    PageToolbar {
        id: toolbar
        anchors.left: parent.left
        anchors.right: parent.right
        title: root.texts ? root.texts.usbDetails : ""

        DetailsCloseButton {
            objectName: "detailsClose"
            texts: root.texts
            onTapped: root.close()
        }
    }

    Text {
        objectName: "detailsSelectItem"
        visible: !details.hasEntry
        anchors.top: toolbar.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 20
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
        text: root.texts ? root.texts.usbSelectItem : ""
        textFormat: Text.PlainText
        font.pixelSize: Theme.fontBody
        color: Theme.textSecondary
    }

    component Field: Column {
        property string label
        property string value
        property bool location: false

        width: parent.width
        spacing: 3
        Text {
            text: parent.label
            textFormat: Text.PlainText
            font.pixelSize: Theme.fontMicro
            font.weight: Font.DemiBold
            font.capitalization: Font.AllUppercase
            font.letterSpacing: 0.5
            color: Theme.textSecondary
        }
        Text {
            visible: !parent.location
            width: parent.width
            text: parent.value
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Theme.fontBody
            color: Theme.textPrimary
        }
        SelectableText {
            visible: parent.location
            width: parent.width
            text: parent.value
            wrapMode: TextEdit.WrapAnywhere
            font.pixelSize: Theme.fontSmall
            font.family: details.fixedFontFamily
            color: Theme.textPrimary
        }
    }

    ScrollView {
        id: scroller
        objectName: "detailsBody"
        visible: details.hasEntry
        anchors.top: toolbar.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        contentWidth: availableWidth
        clip: true

        Column {
            x: 20
            width: scroller.availableWidth - 40
            topPadding: 20
            bottomPadding: 20
            spacing: 16

            Item {
                objectName: "detailsPreview"
                width: parent.width
                height: 100

                FileTypeIcon {
                    anchors.centerIn: parent
                    visible: details.isFolder
                    width: 56
                    height: 56
                    extension: ""
                    isDirectory: true
                    size: 56
                    color: Theme.textSecondary
                }
                AndroidThumbnail {
                    objectName: "detailsThumbnail"
                    anchors.centerIn: parent
                    visible: details.hasEntry && !details.isFolder
                    width: 140
                    height: 100
                    iconSize: 56
                    entry: details.isFolder ? null : root.entry
                    cache: root.thumbnails
                    fallbackIcon: details.hasEntry ? root.iconFor(details.name) : ""
                }
            }

            Column {
                width: parent.width
                spacing: 4
                SelectableText {
                    objectName: "detailsName"
                    width: parent.width
                    horizontalAlignment: TextEdit.AlignHCenter
                    wrapMode: TextEdit.WrapAnywhere
                    text: ShownText.of(details.name)
                    font.pixelSize: Theme.fontSubtitle
                    font.weight: Font.DemiBold
                    color: Theme.textPrimary
                }
                Text {
                    objectName: "detailsKind"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: details.kind
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.fontSmall
                    color: Theme.textSecondary
                }
            }

            Column {
                width: parent.width
                spacing: 12
                Field {
                    objectName: "detailsSize"
                    label: root.texts ? root.texts.usbSize : ""
                    value: details.sizeText
                }
                Field {
                    objectName: "detailsExact"
                    visible: !details.isFolder
                    label: root.texts ? root.texts.usbExactly : ""
                    value: details.exactText
                }
                Field {
                    objectName: "detailsModified"
                    label: root.texts ? root.texts.usbModified : ""
                    value: details.modifiedText
                }
                Field {
                    objectName: "detailsLocation"
                    label: root.texts ? root.texts.usbLocation : ""
                    value: details.path
                    location: true
                }
            }

            Column {
                objectName: "detailsActions"
                width: parent.width
                spacing: 2
                ActionRow {
                    objectName: "actionOpenFolder"
                    width: parent.width
                    visible: details.isFolder && root.openFolderAction !== null
                    icon: "folder_open"
                    label: root.texts ? root.texts.usbOpenFolder : ""
                    onTapped: root.openFolderAction()
                }
                ActionRow {
                    objectName: "actionDownload"
                    width: parent.width
                    visible: !details.isFolder && root.downloadAction !== null
                    icon: "download"
                    label: root.texts ? root.texts.usbCopyToDownloads : ""
                    onTapped: root.downloadAction()
                }
                ActionRow {
                    objectName: "actionCopyPath"
                    width: parent.width
                    visible: root.copyPathAction !== null
                    icon: "copy"
                    label: root.texts ? root.texts.commonCopyPath : ""
                    onTapped: root.copyPathAction()
                }
                ActionRow {
                    objectName: "actionRename"
                    width: parent.width
                    visible: root.renameAction !== null
                    icon: "edit"
                    label: root.texts ? root.texts.commonRename : ""
                    onTapped: root.renameAction()
                }
                ActionRow {
                    objectName: "actionDelete"
                    width: parent.width
                    visible: root.deleteAction !== null
                    icon: "delete"
                    danger: true
                    label: root.texts ? root.texts.commonDelete : ""
                    onTapped: root.deleteAction()
                }
            }
        }
    }
}
