import QtQuick
import QtQuick.Controls
import QtTest
import Tavelo.Kit
import Tavelo.App
import Tavelo.Settings

TestCase {
    id: testCase
    name: "Shell"
    when: windowShown
    visible: true
    width: 1000
    height: 700

    Component {
        id: shellComponent
        AppShell { width: 1000; height: 700 }
    }
    // The shell inside an item that records the keys that reach it unconsumed.
    Component {
        id: keyedShellComponent
        Item {
            property var passedOn: []
            width: 1000
            height: 700
            Keys.onPressed: (event) => passedOn.push(event.key)
            AppShell { anchors.fill: parent }
        }
    }
    Component {
        id: appComponent
        TaveloTransferApp { width: 1000; height: 700 }
    }

    // An item by its object name, once the views below `parent` have been created.
    function child(parent, name) {
        tryVerify(() => findChild(parent, name) !== null, 3000, name)
        return findChild(parent, name)
    }

    function init() {
        fixture.resetOnboarding(true)
        fixture.setActiveTransfers(0)
        fixture.setLanguage("en")
        if (!Providers.sidebar.expanded)
            Providers.sidebar.toggle()
        Providers.settings.setDeviceName("Studio")
    }

    function test_sidebar_widths_and_tooltips() {
        const shell = createTemporaryObject(shellComponent, testCase)
        const sidebar = findChild(shell, "sidebar")
        const header = findChild(shell, "headerRow")
        const item = child(shell, "sidebarItem-explorer")
        compare(sidebar.width, 236)
        compare(header.width, 236)
        compare(item.tooltipText, "")
        mouseMove(item, 10, 10)
        wait(600)
        verify(!item.tooltipShown, "no tooltip while expanded")

        Providers.sidebar.toggle()
        // The header keeps its full width while the sidebar shrinks under it.
        tryVerify(() => sidebar.width < 236 && sidebar.width > 62)
        compare(header.width, 236)
        tryCompare(sidebar, "width", 62)
        verify(!header.visible)
        compare(item.tooltipText, "Explorer")
        mouseMove(item, 12, 12)
        tryVerify(() => item.tooltipShown, 2000)
    }

    function test_keys_select_on_key_down_and_are_consumed() {
        const outer = createTemporaryObject(keyedShellComponent, testCase)
        const explorer = child(outer, "sidebarItem-explorer")
        const clipboard = child(outer, "sidebarItem-clipboard")
        explorer.forceActiveFocus()
        verify(explorer.activeFocus)
        keyPress(Qt.Key_Return)
        compare(Providers.router.location, "/explorer", "selected on key-down, before the release")
        keyRelease(Qt.Key_Return)
        clipboard.forceActiveFocus()
        keyClick(Qt.Key_Space)
        compare(Providers.router.location, "/clipboard")
        compare(findChild(outer, "appShell").current, 4)
        compare(outer.passedOn, [], "Enter and Space are consumed")
        keyClick(Qt.Key_A)
        compare(outer.passedOn, [Qt.Key_A], "other keys are passed on")
        keyClick(Qt.Key_Tab)
        verify(!clipboard.activeFocus, "Tab moves on")
        verify(child(outer, "sidebarItem-sharing").activeFocus || child(outer, "sidebarItem-settings").activeFocus)
    }

    function test_clicks_navigate() {
        const shell = createTemporaryObject(shellComponent, testCase)
        const names = ["deviceRing", "explorer", "transfers", "sharing", "clipboard", "settings"]
        const routes = ["/", "/explorer", "/transfers", "/sharing", "/clipboard", "/settings"]
        for (let i = names.length - 1; i >= 0; --i) {
            mouseClick(child(shell, "sidebarItem-" + names[i]))
            compare(Providers.router.location, routes[i])
            compare(findChild(shell, "sectionTheme").section, i)
        }
    }

    function test_badge() {
        const shell = createTemporaryObject(shellComponent, testCase)
        const transfers = child(shell, "sidebarItem-transfers")
        const badge = findChild(transfers, "transferBadge")
        const other = findChild(child(shell, "sidebarItem-explorer"), "transferBadge")
        verify(!badge.visible)
        const cases = [[1, "1"], [9, "9"], [10, "9+"], [12, "9+"]]
        for (const [count, label] of cases) {
            fixture.setActiveTransfers(count)
            verify(badge.visible)
            compare(findChild(badge, "badgeLabel").text, label)
            verify(!other.visible)
        }
        fixture.setActiveTransfers(0)
        verify(!badge.visible)
    }

    // Under the desktop's frame (the test window has one) no second title strip: no room taken, and the active
    // transfers' chip moves to the sidebar's header. A window without a frame draws the bar with the chip.
    function test_title_bar_only_without_the_desktops_frame() {
        const window = testCase.Window.window
        const flags = window.flags
        const shell = createTemporaryObject(shellComponent, testCase)
        const bar = findChild(shell, "titleBar")
        fixture.setActiveTransfers(2)
        verify(!bar.drawn)
        verify(!bar.visible)
        compare(bar.height, 0)
        tryVerify(() => findChild(shell, "sidebarTransferChip").item !== null, 2000, "chip in the sidebar header")
        const header = findChild(shell, "headerRow")
        compare(header.mapToItem(shell, 0, 0).y, 0, "the sidebar starts at the window's top")

        // The window's flags are read as the bar is made (they carry no change signal).
        window.flags = flags | Qt.FramelessWindowHint
        try {
            const framed = createTemporaryObject(shellComponent, testCase)
            const ownBar = findChild(framed, "titleBar")
            verify(ownBar.drawn)
            compare(ownBar.height, 38)
            verify(!findChild(framed, "sidebarTransferChip").active, "the chip is the title bar's again")
            compare(findChild(framed, "headerRow").mapToItem(framed, 0, 0).y, 38)
        } finally {
            window.flags = flags
            fixture.setActiveTransfers(0)
        }
    }

    // While transfers run, the sidebar's header shows the chip in the product name's place, between the mark and
    // the collapse button, the same width at every window width and in every language (a shot of each in the
    // artifacts).
    function test_sidebar_chip_keeps_its_place() {
        const window = testCase.Window.window
        verify(!(window.flags & Qt.FramelessWindowHint), "the header carries the chip")
        let widths = []
        for (const language of ["en", "de", "nl", "es", "fr", "pt"]) {
            fixture.setLanguage(language)
            for (const size of [[900, 600], [1000, 700], [1600, 900]]) {
                const app = createTemporaryObject(appComponent, testCase, {width: size[0], height: size[1]})
                fixture.setActiveTransfers(1)
                const chip = child(app, "sidebarTransferChip")
                tryVerify(() => chip.item !== null && chip.item.width > 0, 2000, "the chip")
                waitForRendering(app)
                // The header's parts in order: the mark, the name, the chip's loader, the collapse button.
                const parts = child(app, "headerRow").children
                const mark = parts[0]
                const collapse = parts[3]
                const chipLeft = chip.mapToItem(app, 0, 0).x
                const markRight = mark.mapToItem(app, mark.width, 0).x
                const tag = language + " " + size[0] + "x" + size[1]
                verify(chipLeft >= markRight + 10, tag + ": the chip starts right of the mark, at " + chipLeft)
                verify(chipLeft + chip.width <= collapse.mapToItem(app, 0, 0).x, tag + ": and ends left of the collapse")
                compare(chip.item.width, chip.width, tag)
                widths.push(chip.width)
                verify(!parts[1].visible, tag + ": the name gives the chip its place")
                grabImage(app).save(artifactDir + "/sidebar-chip-" + language + "-" + size[0] + ".png")
                fixture.setActiveTransfers(0)
                app.destroy()
                wait(0)
            }
        }
        verify(widths.every(w => w === widths[0] && w > 100), "one width everywhere: " + widths)
    }

    function test_title_text() {
        const window = testCase.Window.window
        const flags = window.flags
        window.flags = flags | Qt.FramelessWindowHint
        try {
            checkTitleText()
        } finally {
            window.flags = flags
        }
    }

    // The bar of a window without the desktop's frame.
    function checkTitleText() {
        const shell = createTemporaryObject(shellComponent, testCase)
        const title = findChild(shell, "titleText")
        const name = findChild(shell, "deviceNameText")
        compare(title.text, "Tavelo Transfer")
        compare(title.font.bold, true)
        verify(name.visible)
        compare(name.text, "   Studio")
        Providers.settings.setDeviceName("")
        verify(!name.visible, "no blanks without a name")
        // The row stays centred in the space right of the 78-px gap.
        const bar = findChild(shell, "titleBar")
        compare(bar.height, 38)
        const centre = () => title.mapToItem(bar, title.width / 2, 0).x
        tryVerify(() => Math.abs(centre() - (78 + (bar.width - 78 - 12) / 2)) <= 1, 2000, "title centred")
        fixture.setLanguage("de")
        compare(title.text, "Tavelo Transfer")
    }

    function test_first_start_redirect_and_skip() {
        fixture.resetOnboarding(false)
        compare(Providers.router.location, "/onboarding")
        const app = createTemporaryObject(appComponent, testCase)
        const skip = findChild(app, "onboarding-skip")
        verify(skip)
        compare(skip.text, "Skip")
        verify(!findChild(app, "appShell"))
        Providers.router.go("/settings")
        compare(Providers.router.location, "/onboarding")
        mouseClick(skip)
        compare(Providers.onboarding.completed, true)
        compare(Providers.router.location, "/")
        tryVerify(() => findChild(app, "appShell") !== null)
        Providers.router.go("/onboarding")
        compare(Providers.router.location, "/")
    }

    // The visible texts of `item` and below that are cut (elided or past their last line), as "name: text".
    function cutTexts(item, out) {
        if (!item.visible)
            return out
        if (item.truncated === true)
            out.push((item.objectName || item.parent.objectName || "?") + ": " + item.text)
        for (let i = 0; i < item.children.length; ++i)
            cutTexts(item.children[i], out)
        return out
    }

    // Every page and settings section at the window's minimum size (900 x 600): a screenshot in light, in dark
    // and in the longest languages (German, Dutch, Spanish); there no label is cut. The pages that this fixture does
    // not serve show their placeholders.
    function test_zz_every_page_at_the_minimum_size_data() {
        return [
            { tag: "light", mode: 1, language: "en" },
            { tag: "dark", mode: 2, language: "en" },
            { tag: "de", mode: 1, language: "de" },
            { tag: "nl", mode: 2, language: "nl" },
            { tag: "es", mode: 1, language: "es" },
        ]
    }

    function test_zz_every_page_at_the_minimum_size(data) {
        Theme.mode = data.mode
        fixture.setLanguage(data.language)
        // A paired device seen minutes ago, for the settings' devices section (its row is the tightest there).
        fixture.setPairedDevices([{id: "p1", name: "Pixel 7", os: "android", deviceType: "phone", minutesAgo: 7},
                                  {id: "p2", name: "Büro-Laptop von Ada", os: "linux", deviceType: "laptop",
                                   minutesAgo: 59}])
        // The pages this fixture can serve, as the App registers them.
        Providers.pages.registerPage("/settings", "qrc:/qt/qml/Tavelo/Settings/SettingsView.qml")
        Providers.pages.registerPage("/transfers", "qrc:/qt/qml/Tavelo/Transfer/TransferDashboard.qml")
        const app = createTemporaryObject(minimumAppComponent, testCase)
        const pages = [["ring", "/"], ["explorer", "/explorer"], ["transfers", "/transfers"],
                       ["sharing", "/sharing"], ["clipboard", "/clipboard"]]
        for (let s = 0; s < SettingsPage.sectionCount; ++s)
            pages.push(["settings-" + s, "/settings", s])
        let cut = []
        for (const [name, route, section] of pages) {
            if (section !== undefined)
                SettingsPage.section = section
            Providers.router.go(route)
            wait(50)
            waitForRendering(app)
            grabImage(app).save(artifactDir + "/page-" + name + "-" + data.tag + ".png")
            cut = cut.concat(cutTexts(app, []).map(t => name + " " + t))
        }
        SettingsPage.section = 0
        Theme.mode = 1
        fixture.setPairedDevices([])
        compare(cut, [], "cut labels in " + data.language)
    }

    Component {
        id: minimumAppComponent
        TaveloTransferApp { width: 900; height: 600 }
    }

    function test_zz_screenshots() {
        const app = createTemporaryObject(appComponent, testCase)
        fixture.setActiveTransfers(3)
        Providers.router.go("/explorer")
        waitForRendering(app)
        const image = grabImage(app)
        image.save(artifactDir + "/shell-light.png")
        // The chrome, the divider and the canvas, as the theme says.
        compare(String(image.pixel(20, 5)), String(Providers.tones.chromeTone))
        compare(String(image.pixel(236, 300)), String(Theme.borderColor))
        compare(String(image.pixel(990, 690)), String(Providers.tones.canvasTone))
    }
}
