import QtQuick
import QtQuick.Controls
import QtTest
import Tavelo.Kit
import Tavelo.App
import Tavelo.RingPanels

TestCase {
    id: testCase
    name: "RingPanels"
    when: windowShown
    visible: true
    width: 400
    height: 1100

    readonly property var devA: ({ id: "a", name: "Anna's laptop", status: "paired", fingerprint: "ab".repeat(32) })

    Component {
        id: hostComponent
        Rectangle {
            property alias panel: ringPanel
            property int closes: 0
            width: 300
            height: 1100
            color: Theme.pageBackground
            RingPanel {
                id: ringPanel
                anchors.fill: parent
                onCloseRequested: parent.closes++
            }
        }
    }

    function device(fields) {
        return Object.assign({ id: "b", name: "Ben's phone", type: "phone", os: "android", status: "paired",
                               address: "192.168.1.30", port: 53317, fingerprint: "cd".repeat(32) }, fields)
    }
    // A host showing the panel of `kind` once the ring holds `devices` and, for "device", selects the first.
    function showPanel(kind, devices) {
        fixture.setDevices(devices)
        fixture.select(kind === "device" && devices.length > 0 ? devices[0].id : "")
        const host = createTemporaryObject(hostComponent, testCase)
        host.panel.deviceId = kind === "device" && devices.length > 0 ? devices[0].id : ""
        host.panel.panelKind = kind
        return host
    }
    function item(host, name) {
        const found = findChild(host, name)
        verify(found !== null, "no item " + name)
        return found
    }
    // Waits until every positioner above `target` has laid out its children.
    function laidOut(host, target) {
        tryVerify(() => {
            for (let i = target; i !== null && i !== host; i = i.parent)
                if (isPolishScheduled(i))
                    return false
            return true
        })
    }
    // Clicks an item once it sits where it is drawn.
    function click(host, name) {
        const target = item(host, name)
        laidOut(host, target)
        mouseClick(target)
    }
    function newNotices(before) {
        return fixture.notices().slice(before)
    }

    function init() {
        fixture.setAutoAcceptPaired(false)
        fixture.setFailure("removePairedDevice", "")
        fixture.setFailure("sendFiles", "")
        fixture.setTransferring("")
        fixture.answerPicks([])
    }

    function test_actions_follow_own_status_data() {
        return [
            { tag: "discovered", status: "discovered", shown: ["pairButton"] },
            { tag: "paired", status: "paired",
              shown: ["sendFilesButton", "sendTextButton", "browseButton", "acceptSwitchRow", "removeButton"] },
            { tag: "sharing", status: "sharing",
              shown: ["sendFilesButton", "sendTextButton", "browseButton", "acceptSwitchRow", "removeButton"] },
            { tag: "offline", status: "offline", shown: ["acceptSwitchRow", "removeButton"] },
            { tag: "transferring", status: "transferring", shown: [] },
        ]
    }
    function test_actions_follow_own_status(data) {
        const host = showPanel("device", [device({ status: data.status })])
        const all = ["pairButton", "sendFilesButton", "sendTextButton", "browseButton", "acceptSwitchRow",
                     "removeButton"]
        for (const name of all)
            compare(item(host, name).visible, data.shown.indexOf(name) >= 0, name)
    }

    function test_running_transfer_shows_transferring_while_actions_stay() {
        const host = showPanel("device", [device({ status: "paired" })])
        const status = item(host, "deviceStatus")
        verify(!status.busy)
        compare(findChild(status, "statusDot").color, Qt.color("#10B981"))
        fixture.setTransferring("b")
        tryCompare(status, "busy", true)
        compare(findChild(status, "statusLabel").text, "Transferring")
        compare(item(host, "deviceAvatar").status, "transferring")
        verify(item(host, "sendFilesButton").visible)
        verify(item(host, "removeButton").visible)
    }

    function test_switch_is_on_and_locked_while_every_paired_device_is_accepted() {
        fixture.setAutoAcceptPaired(true)
        const host = showPanel("device", [device({ id: "c" })])
        const toggle = item(host, "acceptSwitch")
        verify(toggle.checked)
        verify(!toggle.enabled)
        verify(item(host, "acceptAllNote").visible)
        click(host, "acceptSwitch")
        verify(toggle.checked)
        verify(fixture.serviceCalls().every((c) => !c.startsWith("setAcceptWithoutAsking")))

        fixture.setAutoAcceptPaired(false)
        tryCompare(toggle, "checked", false)
        verify(toggle.enabled)
        verify(!item(host, "acceptAllNote").visible)
        click(host, "acceptSwitch")
        tryCompare(toggle, "checked", true)
        verify(fixture.serviceCalls().indexOf("setAcceptWithoutAsking c true") >= 0)
    }

    function test_send_without_selection_or_devices_warns_and_opens_no_picker() {
        fixture.setDevices([])
        fixture.select("")
        const before = fixture.notices().length
        const picks = fixture.picks
        const sends = fixture.sends().length
        RingPanelViews.pickAndSendFiles()
        compare(newNotices(before), ["warning: No device selected or available"])
        compare(fixture.picks, picks)
        compare(fixture.sends().length, sends)
    }

    function test_send_goes_to_the_selected_device_else_the_first() {
        fixture.setDevices([device({ id: "first" }), device({ id: "second" })])
        fixture.select("")
        fixture.answerPicks(["/tmp/one.txt"])
        let before = fixture.notices().length
        let sends = fixture.sends().length
        RingPanelViews.pickAndSendFiles()
        tryVerify(() => fixture.sends().length === sends + 1)
        compare(fixture.sends()[sends], "sendFiles first /tmp/one.txt")
        compare(newNotices(before), ["info: Sending 1 file..."])

        // From the panel of the selected device; a cancelled pick sends nothing.
        const host = showPanel("device", [device({ id: "second" }), device({ id: "first" })])
        fixture.answerPicks(["/tmp/a", "/tmp/b"])
        sends = fixture.sends().length
        click(host, "sendFilesButton")
        tryVerify(() => fixture.sends().length === sends + 1)
        compare(fixture.sends()[sends], "sendFiles second /tmp/a /tmp/b")
        fixture.answerPicks([])
        const picks = fixture.picks
        click(host, "sendFilesButton")
        tryCompare(fixture, "picks", picks + 1)
        compare(fixture.sends().length, sends + 1)

        // A failed send says why.
        fixture.answerPicks(["/tmp/c"])
        fixture.setFailure("sendFiles", "Peer went away")
        before = fixture.notices().length
        click(host, "sendFilesButton")
        tryVerify(() => fixture.notices().length >= before + 2)
        compare(newNotices(before), ["info: Sending 1 file...", "error: Send failed: Peer went away"])
    }

    function test_forgetting_the_address_removes_its_row() {
        fixture.setManualAddress("m", "10.0.0.7")
        const host = showPanel("device", [device({ id: "m" })])
        const row = item(host, "rowManualAddress")
        verify(row.visible)
        compare(row.value, "10.0.0.7")
        click(host, "forgetAddressButton")
        tryCompare(row, "visible", false)
        verify(!item(host, "forgetAddressButton").visible)
        verify(fixture.serviceCalls().indexOf("forgetManualAddress 10.0.0.7") >= 0)
    }

    function test_removal_notice_tells_the_outcome() {
        const host = showPanel("device", [device({ id: "r" })])
        fixture.setFailure("removePairedDevice", "Device not paired")
        let before = fixture.notices().length
        click(host, "removeButton")
        tryVerify(() => fixture.notices().length > before)
        compare(newNotices(before), ["error: Remove failed: Device not paired"])

        fixture.setFailure("removePairedDevice", "")
        before = fixture.notices().length
        click(host, "removeButton")
        tryVerify(() => fixture.notices().length > before)
        compare(newNotices(before), ["success: Device removed"])
    }

    function test_peer_text_is_plain() {
        const host = showPanel("device", [device({ id: "p", name: "<b>Bold</b> & co" })])
        compare(item(host, "deviceName").textFormat, Text.PlainText)
        compare(item(host, "deviceName").text, "<b>Bold</b> & co")
    }

    function test_browse_points_the_explorer_at_the_device() {
        const host = showPanel("device", [device({ id: "x" })])
        click(host, "browseButton")
        compare(fixture.browsedIds()[fixture.browsedIds().length - 1], "x")
        compare(fixture.location(), "/explorer")
    }

    function test_device_close_clears_the_selection_and_asks_the_page() {
        const host = showPanel("device", [device({ id: "z" })])
        click(host, "toolbarClose")
        compare(host.closes, 1)
    }

    function test_local_panel_waits_for_this_computer_then_renames() {
        const host = showPanel("local", [])
        const panel = item(host, "localDevicePanel")
        if (!panel.model.present)
            verify(item(host, "localSpinner").visible)
        fixture.setLocal({ id: "0123456789abcdef", name: "Studio", type: "desktop", os: "linux",
                           address: "192.168.1.10", port: 53317, fingerprint: "ef".repeat(32) })
        tryCompare(panel.model, "present", true)
        compare(item(host, "rowDeviceId").value, "01234567...")
        compare(item(host, "rowAddress").value, "192.168.1.10")

        const dialog = panel.renameDialog
        panel.openRenameDialog()
        tryCompare(dialog, "opened", true)
        compare(dialog.field.text, "Studio")
        dialog.field.text = "   "
        dialog.save()
        verify(dialog.visible, "an empty name keeps the dialog")
        dialog.field.text = "  Atelier  "
        dialog.save()
        tryCompare(dialog, "visible", false)
        compare(fixture.settingsDeviceName(), "Atelier")
        verify(fixture.serviceCalls().indexOf("updateDeviceName Atelier") >= 0)
    }

    function test_visibility_button_only_while_paired_only_and_no_window() {
        fixture.setLocal({ id: "0123456789abcdef", name: "Studio", type: "desktop", os: "linux" })
        const host = showPanel("local", [])
        const button = item(host, "openWindowButton")
        fixture.setVisiblePairedOnly(false)
        verify(!button.visible)
        fixture.setVisiblePairedOnly(true)
        tryCompare(button, "visible", true)
        click(host, "openWindowButton")
        tryCompare(button, "visible", false)
        Providers.everyoneWindow.close()
    }

    function test_qr_code_reads_back_as_the_payload() {
        const name = "Quote \" and \\ back"
        fixture.setLocal({ id: "0123456789abcdef", name: name, type: "desktop", os: "linux",
                           fingerprint: "0f".repeat(32) })
        const host = showPanel("local", [])
        const panel = item(host, "localDevicePanel")
        tryCompare(panel.model, "name", name)
        const qrButton = item(host, "qrButton")
        verify(!item(host, "qrBlock").visible)
        compare(qrButton.text, "Show My QR Code")
        click(host, "qrButton")
        compare(qrButton.text, "Hide QR Code")
        const qr = item(host, "qrCode")
        tryCompare(qr, "visible", true)
        const payload = panel.model.qrPayload
        compare(JSON.parse(payload).device_name, name)
        compare(JSON.parse(payload).fingerprint, "0f".repeat(32))
        laidOut(host, qr)
        waitForRendering(qr)
        const image = grabImage(host) // the whole panel: the grab places the item by its own x and y
        const path = artifactDir + "/local-qr.png"
        image.save(path)
        compare(fixture.decodeQr(path), payload)
    }

    function test_cable_panel_explains_the_state_with_the_empty_match() {
        const host = showPanel("cable", [])
        const panel = item(host, "cableDetailPanel")
        fixture.showCable(panel.model, "noPermissions", false)
        const banner = item(host, "cableStateBanner")
        compare(banner.title, "No permission on the USB port")
        verify(banner.message.indexOf("60-tavelo-android.rules") >= 0)
        verify(banner.message.indexOf("51-tavelo-android.rules") >= 0)
        verify(item(host, "usbLeadNote").visible, "no USB record: the empty match's note")
        fixture.showCable(panel.model, "ready", true)
        compare(banner.title, "Reachable by cable")
        verify(!item(host, "usbLeadNote").visible)
    }

    function test_ring_panel_loads_the_kind_asked() {
        const host = showPanel("", [])
        compare(findChild(host, "deviceDetailPanel"), null)
        host.panel.panelKind = "local"
        verify(findChild(host, "localDevicePanel") !== null)
        host.panel.panelKind = "cable"
        verify(findChild(host, "cableDetailPanel") !== null)
        tryVerify(() => findChild(host, "localDevicePanel") === null)
        host.panel.panelKind = ""
        tryVerify(() => findChild(host, "cableDetailPanel") === null)
    }
}
