import QtQuick
import QtQuick.Controls
import Tavelo.App
import Tavelo.Legal
import Tavelo.Kit as Kit

// A read-only, selectable Markdown document that scrolls, inset 24 x 20, its lines about 80 characters long at most
// (the column centred in a wider page); a link with an address opens through the URL opener.
Flickable {
    id: root

    property QtObject theme: Kit.Theme
    property string markdown
    readonly property alias edit: edit

    signal linkOpened(string link)

    clip: true
    contentWidth: width
    contentHeight: edit.implicitHeight
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    // The width of 80 characters of running text in the document's font.
    TextMetrics {
        id: lineMetrics
        font: edit.font
        text: "The quick brown fox jumps over the lazy dog; sphinx of black quartz, judge my vow."
    }
    readonly property real readableWidth: lineMetrics.advanceWidth / lineMetrics.text.length * 80
                                          + edit.leftPadding + edit.rightPadding

    TextEdit {
        id: edit
        objectName: "markdownText"
        // A rich-text edit sets its document from `text` as it completes, which would wipe a document filled
        // before that (a cached one, shown at once): it is filled only once the edit is complete.
        property bool complete: false
        Component.onCompleted: complete = true
        width: Math.min(root.width, root.readableWidth)
        x: Math.max(0, (root.width - width) / 2)
        leftPadding: 24
        rightPadding: 24
        topPadding: 20
        bottomPadding: 20
        readOnly: true
        selectByMouse: true
        persistentSelection: true
        wrapMode: TextEdit.Wrap
        textFormat: TextEdit.RichText
        font.pixelSize: 14
        color: root.theme.textPrimary
        selectionColor: root.theme.primaryColor
        selectedTextColor: root.theme.onPrimaryColor
        onLinkActivated: (link) => {
            if (link === "")
                return
            if (Providers.urlOpener)
                Providers.urlOpener.open(link)
            root.linkOpened(link)
        }

        HoverHandler {
            cursorShape: edit.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.IBeamCursor
        }
    }
    MarkdownViewerDocument {
        document: edit.complete ? edit.textDocument : null
        markdown: root.markdown
        primaryText: (root.theme.revision, root.theme.textPrimary)
        secondaryText: (root.theme.revision, root.theme.textSecondary)
        border: (root.theme.revision, root.theme.borderColor)
        card: (root.theme.revision, Providers.tones ? Providers.tones.cardTone : root.theme.surfaceColor)
    }
}
