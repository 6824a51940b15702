import QtQuick
import QtQuick.Controls
import QtTest
import Tavelo.Kit
import Tavelo.App
import Tavelo.Usb
import "../support/screen_tones.js" as Tones

TestCase {
    id: testCase
    name: "UsbDetails"
    when: windowShown
    visible: true
    width: 900
    height: 700

    Component {
        id: thumbnailComponent
        Rectangle {
            property alias thumbnail: thumb
            width: 140
            height: 100
            color: "white"
            AndroidThumbnail {
                id: thumb
                anchors.fill: parent
                iconSize: 56
                fallbackIcon: "file_image"
            }
        }
    }
    Component {
        id: panelComponent
        Rectangle {
            property alias panel: detailsPanel
            property var actions: []
            width: 280
            height: 640
            color: Theme.pageBackground
            FileDetailsPanel {
                id: detailsPanel
                anchors.fill: parent
                iconFor: function (name) { return "file_image" }
                openFolderAction: function () { actions.push("open") }
                downloadAction: function () { actions.push("download") }
                copyPathAction: function () { actions.push("copyPath") }
                renameAction: function () { actions.push("rename") }
                deleteAction: function () { actions.push("delete") }
                onClose: actions.push("close")
            }
        }
    }
    Component {
        id: dialogComponent
        Item {
            property alias dialog: nameDialog
            property var results: []
            anchors.fill: parent
            NameDialog {
                id: nameDialog
                parent: Overlay.overlay
                title: "Rename"
                label: "New name"
                action: "Rename"
                onFinished: result => results.push(result)
            }
        }
    }
    Component {
        id: buttonsComponent
        Row {
            property alias iconButton: iconButton
            property alias bareButton: bareButton
            property var taps: []
            spacing: 8
            BareIconButton {
                id: iconButton
                icon: "folder"
                tooltip: "Show the tree"
                onTapped: taps.push("icon")
            }
            BareButton {
                id: bareButton
                text: "Phone"
                onTapped: taps.push("bare")
            }
        }
    }
    Component {
        id: treeRowComponent
        Item {
            property alias row: treeRow
            property var taps: []
            width: 220
            height: 26
            TreeRow {
                id: treeRow
                width: parent.width
                label: "Camera"
                depth: 2
                onToggle: taps.push("toggle")
                onOpen: taps.push("open")
            }
        }
    }

    function find(item, objectName) {
        if (item.objectName === objectName)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = find(item.children[i], objectName)
            if (found)
                return found
        }
        return null
    }
    function visibleTexts(item, out) {
        if (!item.visible)
            return out
        if (item.text !== undefined && typeof item.text === "string" && item.text !== "")
            out.push(item.text)
        for (let i = 0; i < item.children.length; ++i)
            visibleTexts(item.children[i], out)
        return out
    }
    function pixelAt(host, item, x, y) {
        const image = grabImage(host)
        const p = item.mapToItem(host, x, y)
        return image.pixel(Math.round(p.x), Math.round(p.y))
    }
    function cleanup() {
        fixture.release()
        fixture.setDark(false)
    }

    function test_thumbnail_placeholder_then_picture() {
        const cache = fixture.makeCache()
        fixture.hold()
        const host = createTemporaryObject(thumbnailComponent, testCase)
        const thumb = host.thumbnail
        thumb.cache = cache
        thumb.entry = fixture.entry("/sdcard/DCIM/red.jpg")
        const placeholder = find(thumb, "thumbnailPlaceholder")
        compare(thumb.stage, AndroidThumbnailPicture.Placeholder)
        verify(placeholder.visible)
        compare(placeholder.opacity, 0.55)
        compare(placeholder.name, "file_image")

        fixture.release()
        tryCompare(thumb, "stage", AndroidThumbnailPicture.Picture)
        verify(!placeholder.visible)
        waitForRendering(host)
        const centre = pixelAt(host, thumb, 70, 50)
        verify(centre.r > 0.8 && centre.g < 0.25 && centre.b < 0.25, "the red preview is drawn: " + centre)
        // Covered: the 4:3 preview fills the whole box, corners aside.
        const edge = pixelAt(host, thumb, 70, 2)
        verify(edge.r > 0.8 && edge.g < 0.25, "scaled to cover: " + edge)

        // Another file: the placeholder until its own result comes.
        fixture.hold()
        thumb.entry = fixture.entry("/sdcard/DCIM/green.jpg")
        compare(thumb.stage, AndroidThumbnailPicture.Placeholder)
        fixture.release()
        tryCompare(thumb, "stage", AndroidThumbnailPicture.Picture)
        waitForRendering(host)
        const green = pixelAt(host, thumb, 70, 50)
        verify(green.g > 0.8 && green.r < 0.25, "the green preview is drawn: " + green)

        // The same path with another size keeps what it shows and reads nothing.
        const reads = fixture.reads
        thumb.entry = fixture.entry("/sdcard/DCIM/green.jpg", 99)
        compare(thumb.stage, AndroidThumbnailPicture.Picture)
        compare(fixture.reads, reads)
    }

    function test_thumbnail_file_icon_without_preview() {
        const cache = fixture.makeCache()
        const cases = [
            { path: "/sdcard/DCIM/broken.jpg", what: "preview bytes that do not decode" },
            { path: "/sdcard/DCIM/plain.jpg", what: "no Exif block" },
            { path: "/sdcard/DCIM/notes.txt", what: "not a photo name" },
        ]
        for (const c of cases) {
            const host = createTemporaryObject(thumbnailComponent, testCase)
            host.thumbnail.cache = cache
            host.thumbnail.entry = fixture.entry(c.path)
            tryCompare(host.thumbnail, "stage", AndroidThumbnailPicture.FileIcon, 5000, c.what)
            const icon = find(host.thumbnail, "thumbnailFileIcon")
            verify(icon.visible, c.what)
            compare(icon.extension, c.path.substring(c.path.lastIndexOf(".") + 1), c.what)
            compare(icon.isDirectory, false)
        }
    }

    function test_thumbnail_without_cache_stays_a_placeholder() {
        const host = createTemporaryObject(thumbnailComponent, testCase)
        host.thumbnail.entry = fixture.entry("/sdcard/DCIM/red.jpg")
        // A twin with a cache, given the same photo after it, shows its picture: the first has had as long.
        const twin = createTemporaryObject(thumbnailComponent, testCase)
        twin.thumbnail.cache = fixture.makeCache()
        twin.thumbnail.entry = fixture.entry("/sdcard/DCIM/red.jpg")
        tryCompare(twin.thumbnail, "stage", AndroidThumbnailPicture.Picture)
        compare(host.thumbnail.stage, AndroidThumbnailPicture.Placeholder)
        const reads = fixture.reads
        host.thumbnail.cache = fixture.makeCache()
        tryCompare(host.thumbnail, "stage", AndroidThumbnailPicture.Picture)
        compare(fixture.reads, reads + 1, "a cache given later fetches")
    }

    function test_thumbnail_drops_a_result_for_a_path_it_no_longer_shows() {
        const cache = fixture.makeCache()
        fixture.hold()
        const host = createTemporaryObject(thumbnailComponent, testCase)
        host.thumbnail.cache = cache
        host.thumbnail.entry = fixture.entry("/sdcard/DCIM/red.jpg")
        host.thumbnail.entry = fixture.entry("/sdcard/DCIM/notes.txt") // an icon at once, no read
        // A twin asking for the red photo after it: once its picture shows, the red result has come back.
        const twin = createTemporaryObject(thumbnailComponent, testCase)
        twin.thumbnail.cache = cache
        twin.thumbnail.entry = fixture.entry("/sdcard/DCIM/red.jpg")
        fixture.release()
        tryCompare(twin.thumbnail, "stage", AndroidThumbnailPicture.Picture)
        tryCompare(host.thumbnail, "stage", AndroidThumbnailPicture.FileIcon)
        compare(host.thumbnail.stage, AndroidThumbnailPicture.FileIcon, "the red result came for the old path")
    }

    function test_panel_without_selection() {
        const host = createTemporaryObject(panelComponent, testCase)
        const texts = visibleTexts(host.panel, [])
        verify(texts.indexOf("Details") >= 0, texts)
        verify(texts.indexOf("Select a file or a folder") >= 0, texts)
        verify(!find(host.panel, "detailsBody").visible)
        const close = find(host.panel, "detailsClose")
        compare(close.width, 28)
        compare(close.Accessible.name, "Close the details panel")
        mouseClick(close)
        compare(host.actions, ["close"])
    }

    function test_panel_folder_counts_then_shows_items() {
        const host = createTemporaryObject(panelComponent, testCase)
        host.panel.entry = fixture.entry("/sdcard/DCIM/Camera", 4096, true)
        let texts = visibleTexts(host.panel, [])
        verify(texts.indexOf("Calculating...") >= 0, texts)
        verify(texts.indexOf("Folder") >= 0, texts)
        verify(!find(host.panel, "detailsExact").visible, "no exact size for a folder")
        verify(!find(host.panel, "detailsThumbnail").visible)
        host.panel.childCount = 0
        verify(visibleTexts(host.panel, []).indexOf("Empty") >= 0)
        host.panel.childCount = 7
        texts = visibleTexts(host.panel, [])
        verify(texts.indexOf("7 items") >= 0, texts)
        verify(find(host.panel, "actionOpenFolder").visible)
        verify(!find(host.panel, "actionDownload").visible)
        mouseClick(find(host.panel, "actionOpenFolder"))
        compare(host.actions, ["open"])
    }

    function test_panel_photo_fields_and_actions_in_order() {
        const host = createTemporaryObject(panelComponent, testCase)
        host.panel.thumbnails = fixture.makeCache()
        host.panel.entry = fixture.entry("/sdcard/DCIM/red.jpg", 2500000)
        const texts = visibleTexts(host.panel, [])
        for (const expected of ["red.jpg", "JPEG image", "2.4 MB", "2\u00a0500\u00a0000 bytes", "09/03/2024 14:05",
                                "/sdcard/DCIM/red.jpg", "Copy to Downloads", "Copy path", "Rename", "Delete"])
            verify(texts.indexOf(expected) >= 0, expected + " in " + texts)
        verify(texts.indexOf("Open folder") < 0)
        const actions = find(host.panel, "detailsActions")
        const shown = []
        for (let i = 0; i < actions.children.length; ++i)
            if (actions.children[i].visible)
                shown.push(actions.children[i].objectName)
        compare(shown, ["actionDownload", "actionCopyPath", "actionRename", "actionDelete"])
        const del = find(host.panel, "actionDelete")
        compare(del.height, 30)
        verify(Qt.colorEqual(del.tint, "#EF4444"))
        mouseClick(del)
        mouseClick(find(host.panel, "actionDownload"))
        compare(host.actions, ["delete", "download"])

        host.panel.renameAction = null
        verify(!find(host.panel, "actionRename").visible, "an absent action hides its row")
        tryCompare(find(host.panel, "detailsThumbnail"), "stage", AndroidThumbnailPicture.Picture)
    }

    function test_panel_screenshots() {
        const cases = [
            { name: "photo", entry: fixture.entry("/sdcard/DCIM/red.jpg", 2500000), count: -1 },
            { name: "folder", entry: fixture.entry("/sdcard/DCIM/Camera", 4096, true), count: 12 },
            { name: "none", entry: null, count: -1 },
        ]
        const cache = fixture.makeCache()
        for (const dark of [false, true]) {
            fixture.setDark(dark)
            for (const c of cases) {
                const host = createTemporaryObject(panelComponent, testCase)
                host.panel.thumbnails = cache
                host.panel.entry = c.entry
                host.panel.childCount = c.count
                if (c.name === "photo")
                    tryCompare(find(host.panel, "detailsThumbnail"), "stage", AndroidThumbnailPicture.Picture)
                waitForRendering(host)
                const image = grabImage(host)
                image.save(artifactDir + "/usb-details-" + c.name + "-" + (dark ? "dark" : "light") + ".png")
                // The panel in the theme's card tone at its bottom corner (below the actions).
                compare(Tones.mismatch(image, host, host.panel, host.panel.width - 4, host.panel.height - 4,
                                       Tones.of(dark ? 2 : 1).card, c.name + " panel"), "")
            }
        }
    }

    function test_name_dialog_selects_the_base_name() {
        const cases = [
            { initial: "photo.jpg", selected: "photo" },
            { initial: ".nomedia", selected: ".nomedia" },
            { initial: "New folder", selected: "New folder" },
            { initial: "archive.tar.gz", selected: "archive.tar" },
        ]
        for (const c of cases) {
            const host = createTemporaryObject(dialogComponent, testCase)
            host.dialog.initial = c.initial
            host.dialog.open()
            tryCompare(host.dialog, "opened", true)
            const field = host.dialog.field
            tryCompare(field, "activeFocus", true)
            compare(field.width, 360)
            compare(field.text, c.initial)
            compare(field.selectedText, c.selected, c.initial)
            if (c.initial === "photo.jpg") {
                waitForRendering(testCase)
                grabImage(testCase.Window.contentItem).save(artifactDir + "/usb-name-dialog.png")
            }
            host.dialog.close()
            tryCompare(host.dialog, "visible", false)
        }
    }

    function test_name_dialog_answers() {
        const host = createTemporaryObject(dialogComponent, testCase)
        const dialog = host.dialog
        // Cancel: no result.
        dialog.initial = "photo.jpg"
        dialog.open()
        tryCompare(dialog, "opened", true)
        mouseClick(find(dialog.footer, "nameCancel"))
        tryCompare(dialog, "visible", false)
        // Typing replaces the base name; Return answers the text trimmed.
        dialog.open()
        tryCompare(dialog.field, "activeFocus", true)
        keyClick(Qt.Key_B)
        keyClick(Qt.Key_Space)
        dialog.field.insert(0, "  ")
        keyClick(Qt.Key_Return)
        tryCompare(dialog, "visible", false)
        // Blanks give an empty text through the action button.
        dialog.initial = "   "
        dialog.open()
        tryCompare(dialog, "opened", true)
        mouseClick(find(dialog.footer, "nameAction"))
        tryCompare(dialog, "visible", false)
        // Escape: no result.
        dialog.open()
        tryCompare(dialog, "opened", true)
        keyClick(Qt.Key_Escape)
        tryCompare(dialog, "visible", false)
        compare(host.results, [null, "b .jpg", "", null])
    }

    function test_tree_row() {
        const host = createTemporaryObject(treeRowComponent, testCase)
        const row = host.row
        const chevron = find(row, "treeChevron")
        compare(row.height, 26)
        compare(chevron.x, 6 + 12 * 2)
        verify(!chevron.visible, "no chevron without children")
        row.hasChildren = true
        verify(chevron.visible)
        mouseClick(chevron)
        mouseClick(row, 150, 13)
        compare(host.taps, ["toggle", "open"])
    }

    function test_bare_buttons_states() {
        const host = createTemporaryObject(buttonsComponent, testCase)
        const button = host.iconButton
        const glyph = find(button, "bareIconGlyph")
        compare(button.width, 32)
        compare(glyph.size, 16)
        compare(button.ToolTip.delay, 500)
        verify(Qt.colorEqual(glyph.color, Theme.textSecondary), "enabled")
        mouseMove(button, 16, 16)
        tryVerify(() => Qt.colorEqual(glyph.color, Theme.textPrimary), 2000, "hovered")
        mouseMove(host, host.width - 1, 1)
        button.active = true
        verify(Qt.colorEqual(glyph.color, Theme.textPrimary), "active")
        verify(Qt.colorEqual(button.color, Theme.selectedOverlay))
        button.active = false
        button.enabled = false
        verify(Qt.colorEqual(glyph.color, Theme.textHint), "disabled")
        mouseClick(button)
        host.bareButton.enabled = false
        mouseClick(host.bareButton)
        compare(host.taps, [], "disabled buttons do nothing")
        button.enabled = true
        host.bareButton.enabled = true
        mouseClick(button)
        mouseClick(host.bareButton)
        compare(host.taps, ["icon", "bare"])
    }
}
