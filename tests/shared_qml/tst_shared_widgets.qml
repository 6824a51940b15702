import QtQuick
import QtQuick.Controls
import QtTest
import Tavelo.Kit
import Tavelo.App

TestCase {
    id: testCase
    name: "SharedWidgets"
    when: windowShown
    visible: true
    width: 1200
    height: 1500

    Component {
        id: toolbarComponent
        Item {
            property alias toolbar: bar
            width: 300 + 32
            height: 52
            PageToolbar {
                id: bar
                width: parent.width
                title: "Transfers"
                closable: true
                closeTooltip: "Close"
                Rectangle { width: 60; height: 30 }
                Rectangle { width: 60; height: 30 }
                Rectangle { width: 60; height: 30 }
            }
        }
    }
    Component {
        id: subtitleComponent
        PageToolbar {
            title: "A title long enough to take half the bar"
            subtitle: "subtitle"
        }
    }
    Component {
        id: contextComponent
        Item { width: 800; height: 600 }
    }
    Component {
        id: galleryComponent
        SharedWidgetsGallery {}
    }
    Component {
        id: bannerComponent
        IdentityResetBanner { width: 560 }
    }

    function child(parent, name) {
        tryVerify(() => findChild(parent, name) !== null, 3000, name)
        return findChild(parent, name)
    }

    function findAll(item, name) {
        let found = item.objectName === name ? [item] : []
        for (let i = 0; i < item.children.length; ++i)
            found = found.concat(findAll(item.children[i], name))
        return found
    }

    // The registry's tones follow the kit's controller instance, the views the QML `Theme` singleton: set both.
    function setDark(dark) {
        fixture.setDark(dark)
        Theme.mode = dark ? 2 : 1
    }

    function init() {
        setDark(false)
    }

    function test_toolbar_scales_actions_and_keeps_the_title() {
        const holder = createTemporaryObject(toolbarComponent, testCase)
        const bar = holder.toolbar
        const title = findChild(bar, "toolbarTitle")
        const actions = findChild(bar, "toolbarActions")
        const close = findChild(bar, "toolbarClose")
        compare(bar.innerWidth, 300)
        compare(bar.actionsMaxWidth, 120)
        // 3 × 60 + 2 × 8 = 196 scaled into 120, right-aligned before the close button.
        fuzzyCompare(bar.actionsScale, 120 / 196, 1e-9)
        compare(actions.width, 120)
        verify(close.visible)
        verify(title.visible)
        verify(title.width > 0, "the title keeps its room")
        verify(title.x + title.width <= actions.x, "the title ends before the actions")
        const rowInBar = actions.mapToItem(bar, 0, 0)
        verify(rowInBar.x >= title.x + title.width)
        verify(actions.x + actions.width <= close.x)

        holder.width = 180 + 32
        compare(bar.actionsMaxWidth, 0)
        compare(actions.width, 0)
        verify(title.width > 0)
    }

    function test_subtitle_hidden_with_less_than_24_pixels() {
        const bar = createTemporaryObject(subtitleComponent, testCase, {width: 400})
        const subtitle = findChild(bar, "toolbarSubtitle")
        verify(subtitle.visible)
        bar.width = 32 + 2 * 14 + 2 * 23 // the title takes half, 23 pixels are left for the subtitle
        verify(!subtitle.visible, "hidden rather than an ellipsis alone")
    }

    function test_confirm_dialog_answers() {
        const context = createTemporaryObject(contextComponent, testCase)
        const cases = [
            {how: "outside", expected: false},
            {how: "escape", expected: false},
            {how: "cancel", expected: false},
            {how: "confirm", expected: true},
        ]
        for (const c of cases) {
            const answers = []
            const dialog = Dialogs.showConfirmDialog(context, "Remove device?", "It will be forgotten.", "Remove",
                                                     confirmed => answers.push(confirmed))
            verify(dialog !== null)
            tryVerify(() => dialog.opened, 3000, "opened")
            if (c.how === "outside") {
                mouseClick(context, 5, 5)
            } else if (c.how === "escape") {
                keyClick(Qt.Key_Escape)
            } else {
                const button = findChild(dialog.footer, c.how === "cancel" ? "confirmCancel" : "confirmAccept")
                mouseClick(button)
            }
            tryVerify(() => answers.length === 1, 3000, c.how)
            compare(answers[0], c.expected, c.how)
            wait(50)
            compare(answers.length, 1, "answered once")
        }
    }

    function test_banner_repair_failed_then_repaired() {
        const source = fixture.noticeSource("keyStoreCorrupt", [false, true])
        const banner = createTemporaryObject(bannerComponent, testCase, {source: source})
        compare(banner.objectName, "identity-reset-banner")
        const button = child(banner, "identity-repair-key-store")
        verify(button.visible)
        const before = fixture.repairs

        // Dismissed by a click outside: no repair.
        mouseClick(button)
        const dialog = banner.dialog
        tryVerify(() => dialog.opened)
        mouseClick(banner, 5, 5)
        tryVerify(() => !dialog.visible)
        compare(fixture.repairs, before)

        // Confirmed, the repair fails: the failure message and the button again.
        mouseClick(button)
        tryVerify(() => dialog.opened)
        mouseClick(findChild(dialog.footer, "identity-repair-confirm"))
        tryCompare(fixture, "repairs", before + 1)
        tryVerify(() => banner.model.message === Providers.texts.identityCorruptRepairFailed)
        verify(button.visible)

        // Again, and it works: the repaired notice without a button.
        mouseClick(button)
        tryVerify(() => dialog.opened)
        mouseClick(findChild(dialog.footer, "identity-repair-confirm"))
        tryCompare(fixture, "repairs", before + 2)
        tryVerify(() => banner.model.title === Providers.texts.identityCorruptRepairedTitle)
        verify(!button.visible)
    }

    // The grabbed gallery's pixel under a point of one of its items.
    property Item grabbed: null
    function pixel(image, item, x, y) {
        const p = item.mapToItem(grabbed, x, y)
        return image.pixel(Math.round(p.x), Math.round(p.y))
    }

    function colorDistance(a, b) {
        return Math.abs(a.r - b.r) + Math.abs(a.g - b.g) + Math.abs(a.b - b.b)
    }

    function renderGallery(dark) {
        setDark(dark)
        const sources = [fixture.noticeSource("repairNeeded"), fixture.noticeSource("keyStoreUnreadable"),
                         fixture.noticeSource("keyStoreCorrupt"), fixture.noticeSource("keyStoreCorrupt", [false]),
                         fixture.noticeSource("keyStoreCorrupt", [true])]
        const gallery = createTemporaryObject(galleryComponent, testCase, {noticeSources: sources})
        // The failed and the repaired variants: run their repairs.
        const banners = findAll(gallery, "identity-reset-banner")
        compare(banners.length, 5)
        banners[3].model.repair()
        banners[4].model.repair()
        tryVerify(() => !banners[3].model.repairing)
        tryVerify(() => !banners[4].model.repairing)
        return gallery
    }

    Component {
        id: codeComponent
        GroupedCode { groupLength: 5 }
    }

    // A fingerprint breaks its lines only after a group's "-", at every width and size (German labels leave it
    // narrower), and keeps its text as it was given.
    function test_grouped_code_breaks_between_groups_data() {
        return [
            { tag: "narrow", width: 150, size: 12 },
            { tag: "odd", width: 233, size: 13 },
            { tag: "wide", width: 470, size: 12 },
        ]
    }

    function test_grouped_code_breaks_between_groups(data) {
        const code = "3F2A-91C4-0B7E-D5A8-6C13-E07F-4B92-A1D6-58E3-0C7B-F4A9-2D61-B83E-7A05-C9F2-1E4D"
        const text = createTemporaryObject(codeComponent, testCase,
                                           { text: code, availableWidth: data.width, "font.pixelSize": data.size })
        waitForRendering(text)
        verify(text.width <= data.width, "within its room: " + text.width)
        verify(text.lineCount > 1 || data.width >= text.naturalWidth)
        let lastY = text.positionToRectangle(0).y
        for (let i = 1; i < code.length; ++i) {
            const y = text.positionToRectangle(i).y
            if (y > lastY)
                compare(i % 5, 0, "a line starts at " + i + " (" + code.substr(i, 4) + ")")
            lastY = y
        }
        compare(text.text, code)
    }

    function test_gallery_light_and_dark() {
        for (const dark of [false, true]) {
            const gallery = renderGallery(dark)
            wait(200)
            waitForRendering(gallery)
            const image = grabImage(gallery)
            grabbed = gallery
            const file = artifactDir + "/shared_widgets_" + (dark ? "dark" : "light") + ".png"
            image.save(file)

            // An offline circle at 0.45 beside its fully opaque Android badge in the brand colour.
            const offline = findChild(gallery, "avatar-offline-56")
            const circle = findChild(offline, "avatarBody")
            compare(circle.opacity, 0.45)
            const badge = findChild(offline, "osBadge")
            compare(badge.opacity, 1)
            const glyph = findChild(badge, "osGlyphImage")
            compare(String(glyph.color), dark ? "#3ddc84" : "#137333")

            // A paired circle filled with the selected wash (over the canvas): measured at a point beside the glyph.
            const paired = findChild(gallery, "avatar-56")
            const wash = Providers.tones.selectedWash
            const canvas = Providers.tones.canvasTone
            const expected = Qt.rgba(canvas.r + (wash.r - canvas.r) * wash.a, canvas.g + (wash.g - canvas.g) * wash.a,
                                     canvas.b + (wash.b - canvas.b) * wash.a, 1)
            const washed = pixel(image, paired, paired.width / 2 + 21, paired.height / 2)
            verify(colorDistance(washed, expected) < 0.05, "wash " + washed + " vs " + expected)
            // The offline circle is that wash at 0.45 over the canvas: lighter against the canvas than the paired one.
            const dim = pixel(image, offline, offline.width / 2 + 21, offline.height / 2)
            verify(colorDistance(dim, canvas) < colorDistance(washed, canvas) + 1e-6)

            // A dashed outline: along its circle, drawn and empty alternate.
            const dashed = findChild(gallery, "avatar-discovered-56")
            let changes = 0
            let last = null
            const r = 28 - 0.625
            for (let deg = 0; deg < 360; deg += 3) {
                const a = deg * Math.PI / 180
                const px = pixel(image, dashed, dashed.width / 2 + r * Math.cos(a), dashed.height / 2 + r * Math.sin(a))
                const drawn = colorDistance(px, canvas) > 0.25
                if (last !== null && drawn !== last)
                    ++changes
                last = drawn
            }
            verify(changes >= 20, "the outline alternates " + changes + " times")
        }
    }
}
