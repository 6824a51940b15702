import QtQuick
import QtQuick.Controls
import Tavelo.App
import Tavelo.Legal
import Tavelo.Kit as Kit

// One legal document on a page of its own: a bar with the back button and the document's title, then a spinner
// while it loads, the error alert when it cannot be read, or the document.
Rectangle {
    id: root

    // A LegalDocumentType value.
    property int type: 0
    property QtObject theme: Kit.Theme
    readonly property QtObject documents: LegalViews.documents
    readonly property var document: documents ? (documents.revision, documents.document(root.type)) : ({})
    readonly property string status: document.status || "loading"

    signal back()

    objectName: "legalDocumentPage"
    color: (theme.revision, Providers.tones ? Providers.tones.canvasTone : theme.pageBackground)
    focus: true
    Keys.onEscapePressed: root.back()

    Rectangle {
        id: bar
        objectName: "legalAppBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 52
        color: root.theme.surfaceColor

        ToolButton {
            id: backButton
            objectName: "legalBack"
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: "\u2190"
            font.pixelSize: 18
            Accessible.name: Providers.texts ? Providers.texts.commonBack : "Back"
            onClicked: root.back()
        }
        Text {
            objectName: "legalTitle"
            anchors.left: backButton.right
            anchors.leftMargin: 8
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            text: root.documents ? (root.documents.revision, root.documents.title(root.type)) : ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 16
            font.weight: Font.DemiBold
            color: root.theme.textPrimary
        }
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: root.theme.borderColor
        }
    }

    Item {
        id: body
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom

        Kit.ProgressRing {
            objectName: "legalLoading"
            anchors.centerIn: parent
            width: 28
            height: 28
            visible: root.status === "loading"
            color: root.theme.primaryColor
        }
        Kit.AppAlert {
            objectName: "legalError"
            anchors.centerIn: parent
            width: Math.min(480, body.width - 48)
            visible: root.status === "error"
            theme: root.theme
            tone: Kit.AppAlertTone.Error
            title: Providers.texts ? Providers.texts.legalDocumentLoadFailed : ""
            message: root.document.error || ""
        }
        MarkdownViewer {
            objectName: "legalViewer"
            anchors.fill: parent
            visible: root.status === "data"
            theme: root.theme
            markdown: root.status === "data" ? root.document.markdown : ""
        }
    }
}
