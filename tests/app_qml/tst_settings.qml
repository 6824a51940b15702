import QtQuick
import QtQuick.Controls
import QtTest
import Tavelo.Kit
import Tavelo.App
import Tavelo.Settings

TestCase {
    id: testCase
    name: "Settings"
    when: windowShown
    visible: true
    width: 1000
    height: 700

    // The page on the canvas, as the shell shows it.
    Component {
        id: viewComponent
        Rectangle {
            readonly property alias body: page.body
            width: 1000
            height: 700
            color: Providers.tones.canvasTone
            SettingsView {
                id: page
                anchors.fill: parent
            }
        }
    }
    // The view inside an item that records the keys that reach it unconsumed.
    Component {
        id: keyedViewComponent
        Item {
            property var passedOn: []
            width: 1000
            height: 700
            Keys.onPressed: (event) => passedOn.push("down " + event.key)
            Keys.onReleased: (event) => passedOn.push("up " + event.key)
            SettingsView { anchors.fill: parent }
        }
    }

    function child(parent, name) {
        tryVerify(() => findChild(parent, name) !== null, 3000, name)
        return findChild(parent, name)
    }

    function openSection(section) {
        SettingsPage.section = section
        const view = createTemporaryObject(viewComponent, testCase)
        tryVerify(() => view.body !== null && view.body.objectName !== "", 3000, "section body")
        waitForRendering(view) // the rows and columns are laid out
        return view
    }

    function typeText(field, text) {
        field.forceActiveFocus()
        field.selectAll()
        for (const c of text)
            keyClick(c)
    }

    function init() {
        fixture.resetOnboarding(true)
        Providers.settings.setLanguage("en")
        Providers.settings.setThemeMode(1)
        Providers.settings.setDeviceName("Studio")
        Providers.settings.setListenPort(53317)
        Providers.settings.setDownloadDir("")
        Providers.everyoneWindow.close()
        Providers.settings.setVisiblePairedOnly(false)
        fixture.setPairedDevices([])
        fixture.setRemoveError("")
        fixture.clearServiceCalls()
    }

    function test_tab_keys() {
        SettingsPage.section = 0
        const holder = createTemporaryObject(keyedViewComponent, testCase)
        const cases = [
            {key: Qt.Key_Space, tab: 1},
            {key: Qt.Key_Return, tab: 2},
            {key: Qt.Key_Enter, tab: 4},
        ]
        for (const c of cases) {
            const tab = child(holder, "settingsTab" + c.tab)
            tab.forceActiveFocus()
            compare(tab.border.width, 1.5, "the focus border")
            keyPress(c.key)
            compare(SettingsPage.section, c.tab, "activated on key-down")
            holder.passedOn = []
            keyRelease(c.key)
            compare(holder.passedOn, ["up " + c.key], "the key-up goes on")
        }
        const tab = child(holder, "settingsTab0")
        tab.forceActiveFocus()
        holder.passedOn = []
        keyClick(Qt.Key_A)
        compare(SettingsPage.section, 4, "other keys do not activate")
        compare(holder.passedOn, ["down " + Qt.Key_A, "up " + Qt.Key_A])
        compare(tab.Accessible.role, Accessible.Button)
        verify(!tab.Accessible.selected)
        verify(child(holder, "settingsTab4").Accessible.selected)
    }

    function test_typed_name_is_reset_by_a_settings_change_and_stored_by_enter() {
        const view = openSection(0)
        const field = child(view, "deviceNameField")
        compare(field.text, "Studio")
        typeText(field, "Half typed")
        compare(field.text, "Half typed")
        mouseClick(child(child(view, "themeOptions"), "option2"))
        compare(Providers.settings.themeMode, 2)
        compare(field.text, "Studio", "reset on the rebuild after the theme change")
        compare(fixture.serviceCalls(), [], "nothing committed")

        typeText(field, "  New Desk  ")
        keyClick(Qt.Key_Return)
        compare(Providers.settings.deviceName, "New Desk")
        compare(fixture.serviceCalls(), ["updateDeviceName New Desk"])
        compare(field.text, "New Desk")

        typeText(field, "   ")
        keyClick(Qt.Key_Return)
        compare(Providers.settings.deviceName, "New Desk", "blank is not stored")
        compare(fixture.serviceCalls().length, 1, "nor sent")
    }

    function test_language_retexts_subnav_and_toolbar_at_once() {
        const view = openSection(0)
        const tab = child(view, "settingsTab0")
        compare(tab.label, "General")
        mouseClick(child(child(view, "languageOptions"), "option1"))
        compare(Providers.settings.language, "de")
        compare(tab.label, "Allgemein")
        compare(child(view, "toolbarTitle").text, "Allgemein")
        compare(child(view, "settingsTab1").label, "Netzwerk")
    }

    function test_replay_goes_to_the_onboarding() {
        const view = openSection(0)
        view.body.contentY = view.body.contentHeight - view.body.height
        waitForRendering(view)
        mouseClick(child(view, "replayOnboarding"))
        verify(!Providers.onboarding.completed)
        compare(Providers.router.location, "/onboarding")
    }

    function test_download_folder_picked_or_cancelled() {
        const view = openSection(0)
        const text = child(view, "downloadDirText")
        compare(text.text, Providers.texts.settingsDownloadDirDefault, "the default text, not a path")
        fixture.setFolderAnswer("/srv/inbox")
        mouseClick(child(view, "changeDownloadDir"))
        compare(fixture.folderPickerTitle(), Providers.texts.selectDownloadDirectory)
        compare(Providers.settings.downloadDir, "/srv/inbox")
        compare(text.text, "/srv/inbox")
        compare(text.font.family, "DejaVu Sans Mono")
        fixture.setFolderAnswer("")
        mouseClick(child(view, "changeDownloadDir"))
        compare(Providers.settings.downloadDir, "/srv/inbox", "cancel changes nothing")
    }

    function test_port_field() {
        const view = openSection(1)
        const field = child(view, "portField")
        compare(field.text, "53317")
        const cases = [
            {typed: "0", shown: "0", stored: 53317},
            {typed: "65536", shown: "65536", stored: 53317},
            {typed: "99999", shown: "99999", stored: 53317},
            {typed: "8a0-8", shown: "808", stored: 808},
            {typed: "080", shown: "80", stored: 80},
        ]
        for (const c of cases) {
            typeText(field, c.typed)
            keyClick(Qt.Key_Return)
            compare(Providers.settings.listenPort, c.stored, c.typed)
            compare(field.text, c.shown, c.typed)
        }
        typeText(field, "1234")
        Providers.everyoneWindow.open()
        compare(field.text, "80", "reset when the window changes")
    }

    function test_visibility_choice() {
        const view = openSection(1)
        const options = child(view, "visibilityOptions")
        compare(options.value, 0)
        mouseClick(child(options, "option2"))
        verify(Providers.everyoneWindow.isOpen)
        verify(Providers.settings.visiblePairedOnly)
        compare(options.value, 2)
        const tile = options.parent.parent.parent
        const time = SettingsPage.timeOfDay(Providers.everyoneWindow.expiresAt)
        compare(tile.subtitle, Providers.texts.visibleToWindowSubtitle(time))
        verify(time.length >= 4)
        // The selected option again does not restart the window.
        const end = Providers.everyoneWindow.expiresAt
        verify(!SettingsPage.chooseVisibleTo(2))
        compare(Providers.everyoneWindow.expiresAt, end)
        // The window ends: paired devices only, by itself.
        Providers.everyoneWindow.close()
        compare(options.value, 1)
        compare(tile.subtitle, Providers.texts.visibleToPairedOnlySubtitle)
    }

    function test_fingerprint_copied() {
        const view = openSection(2)
        compare(child(view, "fingerprintText").text, "N/A")
        mouseClick(child(view, "copyFingerprint"))
        compare(fixture.clipboardText(), "N/A")
    }

    function test_remove_cancelled_then_confirmed_then_empty() {
        fixture.setPairedDevices([{id: "p1", name: "Pixel <b>7</b>", os: "android", deviceType: "phone",
                                   minutesAgo: 2}])
        const view = openSection(3)
        const row = child(view, "pairedDevice-p1")
        compare(child(row, "deviceName").text, "Pixel <b>7</b>")
        compare(child(row, "deviceName").textFormat, Text.PlainText)
        compare(child(row, "deviceDetail").text, "Android \u00B7 Last seen: 2 min ago")
        const saved = []
        view.grabToImage(result => saved.push(result.saveToFile(artifactDir + "/settings-devices-list.png")))
        tryCompare(saved, "length", 1)

        mouseClick(child(row, "removeDevice"))
        let dialog = view.body.confirmDialog
        tryVerify(() => dialog.opened)
        compare(dialog.message, Providers.texts.settingsRemoveDeviceConfirm("Pixel <b>7</b>"))
        mouseClick(findChild(dialog.footer, "confirmCancel"))
        tryVerify(() => !dialog.visible)
        compare(fixture.serviceCalls(), [], "cancelled: nothing removed")

        mouseClick(child(row, "removeDevice"))
        dialog = view.body.confirmDialog
        tryVerify(() => dialog.opened)
        mouseClick(findChild(dialog.footer, "confirmAccept"))
        tryVerify(() => fixture.serviceCalls().length === 1)
        compare(fixture.serviceCalls(), ["removePairedDevice p1"])
        const empty = child(view, "noPairedDevices")
        tryVerify(() => empty.visible, 3000, "the empty text after the last removal")
        compare(empty.text, Providers.texts.settingsNoPairedDevices)
        verify(!child(view, "pairedDevicesGroup").visible)
    }

    function test_failed_removal_refreshes_nothing() {
        fixture.setPairedDevices([{id: "p1", name: "Tab", os: "beos", deviceType: "tablet", minutesAgo: 0},
                                  {id: "p2", name: "Phone", os: "android", deviceType: "phone", minutesAgo: 0}])
        const view = openSection(3)
        const row = child(view, "pairedDevice-p1")
        compare(child(row, "deviceDetail").text, "Unknown \u00B7 Last seen: just now")
        tryVerify(() => !Providers.pairedDevices.loading)
        const fetches = fixture.pairedDevicesCalls()
        const removeConfirmed = (name) => {
            mouseClick(child(child(view, name), "removeDevice"))
            const dialog = view.body.confirmDialog
            tryVerify(() => dialog.opened)
            mouseClick(findChild(dialog.footer, "confirmAccept"))
            tryVerify(() => !dialog.visible)
        }
        fixture.setRemoveError("Bad state: store locked")
        removeConfirmed("pairedDevice-p1")
        // A later removal that succeeds refreshes the list: once that list is drawn, the failed one has had its
        // outcome, and only the later one fetched.
        fixture.setRemoveError("")
        removeConfirmed("pairedDevice-p2")
        tryVerify(() => findChild(view, "pairedDevice-p2") === null, 3000, "the removed device's row gone")
        waitForRendering(view) // the list drawn without it: the event loop has run since both outcomes
        compare(fixture.serviceCalls(), ["removePairedDevice p1", "removePairedDevice p2"])
        compare(fixture.pairedDevicesCalls(), fetches + 1, "one fetch, the one of the removal that succeeded")
        verify(findChild(view, "pairedDevice-p1") !== null)
    }

    function test_device_paired_while_shown_appears() {
        const view = openSection(3)
        const empty = child(view, "noPairedDevices")
        tryVerify(() => empty.visible)
        fixture.pairDevice({id: "n1", name: "New phone", os: "ios", deviceType: "phone", minutesAgo: 0})
        const row = child(view, "pairedDevice-n1")
        tryVerify(() => row.visible && !empty.visible)
        compare(child(row, "deviceDetail").text, "iOS \u00B7 Last seen: just now")
    }

    function test_failed_list_shows_the_error() {
        fixture.setPairedDevicesError("Bad state: no store")
        const view = openSection(3)
        const alert = child(view, "devicesError")
        tryVerify(() => alert.visible)
        compare(alert.message, Providers.texts.settingsErrorLoadingDevices("Bad state: no store"))
        fixture.setPairedDevicesError("")
    }
}
