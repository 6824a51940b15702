import QtQuick
import QtQuick.Controls
import QtTest
import Tavelo.Kit
import Tavelo.App
import Tavelo.Transfer

TestCase {
    id: testCase
    name: "TransferViews"
    when: windowShown
    visible: true
    width: 800
    height: 600

    Component {
        id: chipComponent
        TransferCountChip {}
    }
    Component {
        id: shellComponent
        AppShell { width: 800; height: 600 }
    }
    Component {
        id: listComponent
        TransferFileList { width: 400 }
    }
    Component {
        id: dialogComponent
        Item {
            property alias dialog: dialog
            property var results: []
            anchors.fill: parent
            IncomingTransferDialog {
                id: dialog
                onFinished: (result) => results.push(result)
            }
        }
    }

    function files(count) {
        const out = []
        for (let i = 0; i < count; ++i)
            out.push({ relativePath: "f" + i + ".txt", fileName: "f" + i + ".txt", size: 1000 + i })
        return out
    }

    function init() {
        fixture.setLanguage("en")
        fixture.setActiveTransfers(0)
        fixture.resetOnboarding(true)
    }

    function test_chip_only_while_transfers_run() {
        const chip = createTemporaryObject(chipComponent, testCase)
        compare(chip.implicitWidth, 0)
        verify(!findChild(chip, "transferChipView"), "no chip at count 0")
        fixture.setActiveTransfers(2)
        tryVerify(() => findChild(chip, "transferChipView") !== null)
        compare(chip.implicitWidth, 220)
        compare(findChild(chip, "chipLabel").text, "2 transfers · 50%")
        fixture.setActiveTransfers(0)
        tryVerify(() => findChild(chip, "transferChipView") === null)
    }

    function test_title_bar_chip_opens_transfers() {
        const shell = createTemporaryObject(shellComponent, testCase)
        fixture.setActiveTransfers(1)
        let view = null
        tryVerify(() => (view = findChild(shell, "transferChipView")) !== null)
        compare(view.Accessible.role, Accessible.Button)
        compare(view.Accessible.name, "Sending · 50%")
        compare(view.tooltip, "Sending · 50%\nClick to open Transfers")
        mouseClick(view)
        compare(Providers.router.location, "/transfers")
    }

    function test_long_list_stops_at_240_and_scrolls() {
        const one = createTemporaryObject(listComponent, testCase, { files: files(1) })
        compare(one.height, 32, "one row: only its height")
        const list = createTemporaryObject(listComponent, testCase, { files: files(200) })
        compare(list.height, 240)
        verify(list.contentHeight > 240 * 20)
        verify(list.interactive)
        mouseWheel(list, 100, 100, 0, -600)
        tryVerify(() => list.contentY > 0, 2000, "scrolled")
    }

    function test_buttons_answer_and_outside_clicks_do_not() {
        const host = createTemporaryObject(dialogComponent, testCase)
        const dialog = host.dialog
        dialog.offer = { transferId: "t1", senderName: "Laptop", deviceType: "laptop", totalSize: 3000,
                         files: files(3) }
        dialog.open()
        tryVerify(() => dialog.opened)
        compare(findChild(dialog.contentItem, "offerSummary").text, "3 files · 2.9 KB")
        mouseClick(testCase, 5, 5)
        verify(dialog.visible, "a click outside does not close it")
        mouseClick(findChild(dialog.footer, "acceptButton"))
        tryVerify(() => !dialog.visible)
        compare(host.results, [true])

        dialog.open()
        tryVerify(() => dialog.opened)
        mouseClick(findChild(dialog.footer, "declineButton"))
        tryVerify(() => !dialog.visible)
        compare(host.results, [true, false])

        dialog.open()
        tryVerify(() => dialog.opened)
        dialog.close() // withdrawn: closed by its opener, no answer
        tryVerify(() => !dialog.visible)
        compare(host.results.length, 3)
        compare(host.results[2], undefined)
    }

    function test_pending_offer_reaches_the_dialog_and_its_answer_the_service() {
        fixture.offerTransfer("t9", "Phone <b>", 2)
        const state = Providers.transfers.state
        verify(state.hasPendingIncoming)
        compare(state.pendingOffer.senderName, "Phone <b>")
        const host = createTemporaryObject(dialogComponent, testCase)
        host.dialog.offer = state.pendingOffer
        host.dialog.open()
        tryVerify(() => host.dialog.opened)
        compare(findChild(host.dialog.contentItem, "senderName").text, "Phone <b>")
        compare(findChild(host.dialog.contentItem, "offerSummary").text, "2 files · 200 B")
        mouseClick(findChild(host.dialog.footer, "declineButton"))
        compare(host.results, [false])
        fixture.answerPending(host.results[0])
        const answers = fixture.transferCalls().filter(
            call => call.startsWith("acceptTransfer") || call.startsWith("declineTransfer"))
        compare(answers, ["declineTransfer t9"])
        verify(!Providers.transfers.state.hasPendingIncoming)
    }
}
