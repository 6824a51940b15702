import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavelo.Kit

// The strip under the title bar that offers, downloads and reports an update. `model` is the map of the C++ view
// model (visible, icon, errorTone, title, message, showProgress, progress, percentText, buttons); a button emits the
// signal named by its action. Without a prompt the bar takes no space.
Rectangle {
    id: root

    property QtObject theme: Theme
    property var model: ({})
    readonly property bool shown: model.visible === true

    signal download()
    signal details()
    signal later()
    signal cancel()
    signal showInFolder()
    signal retry()
    signal openDownloadPage()

    function runAction(name) {
        switch (name) {
        case "download": root.download(); break
        case "details": root.details(); break
        case "later": root.later(); break
        case "cancel": root.cancel(); break
        case "showInFolder": root.showInFolder(); break
        case "retry": root.retry(); break
        case "openDownloadPage": root.openDownloadPage(); break
        }
    }

    visible: shown
    implicitHeight: shown ? row.implicitHeight + 20 + bottomBorder.height : 0
    height: implicitHeight
    color: (theme.revision, theme.surfaceColor)
    Accessible.role: Accessible.AlertMessage
    Accessible.name: shown ? model.title : ""

    RowLayout {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: -bottomBorder.height / 2
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 12

        // The alert is a badge in the error colour; download and saved are glyphs in the secondary text colour.
        Item {
            objectName: "update-bar-icon"
            Layout.alignment: Qt.AlignVCenter
            implicitWidth: 20
            implicitHeight: 20

            Rectangle {
                anchors.fill: parent
                visible: root.model.icon === "alert"
                radius: width / 2
                color: root.model.errorTone ? root.theme.statusError : root.theme.textSecondary

                Text {
                    anchors.centerIn: parent
                    text: "!"
                    font.pixelSize: Theme.fontBodyLarge
                    font.weight: Font.Bold
                    color: root.theme.surfaceColor
                }
            }
            KitIcon {
                anchors.centerIn: parent
                visible: root.model.icon !== "alert"
                size: 18
                icon: root.model.icon === "saved" ? "\u2713" : "\u2B07"
                color: root.model.errorTone ? root.theme.statusError : root.theme.textSecondary
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            Text {
                objectName: "update-bar-title"
                Layout.fillWidth: true
                text: root.model.title || ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: Theme.fontBody
                font.weight: Font.DemiBold
                color: root.theme.textPrimary
            }
            Text {
                objectName: "update-bar-message"
                Layout.fillWidth: true
                visible: text !== ""
                text: root.model.message || ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.pixelSize: Theme.fontSmall
                color: root.theme.textSecondary
            }
            ProgressBar {
                objectName: "update-bar-progress"
                Layout.fillWidth: true
                Layout.maximumWidth: 360
                visible: root.model.showProgress === true
                from: 0
                to: 1
                value: root.model.progress || 0
            }
            Text {
                objectName: "update-bar-percent"
                visible: root.model.showProgress === true
                text: root.model.percentText || ""
                textFormat: Text.PlainText
                font.pixelSize: Theme.fontCaption
                color: root.theme.textSecondary
            }
        }
        Repeater {
            model: root.model.buttons || []

            Button {
                required property var modelData
                objectName: modelData.key
                Layout.alignment: Qt.AlignVCenter
                text: modelData.label
                highlighted: modelData.filled
                flat: !modelData.filled
                onClicked: root.runAction(modelData.action)
            }
        }
    }
    Rectangle {
        id: bottomBorder
        objectName: "update-bar-border"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: root.theme.dividerColor
    }
}
