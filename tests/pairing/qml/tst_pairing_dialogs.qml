import QtQuick
import QtQuick.Controls
import QtTest
import Tavelo.App
import Tavelo.Pairing

TestCase {
    id: testCase
    name: "PairingDialogs"
    when: windowShown
    visible: true
    width: 900
    height: 640

    Component {
        id: hostComponent
        PairingRequestHost { anchors.fill: parent }
    }

    function shoot(name) {
        const image = grabImage(testCase.Window.contentItem)
        image.save(artifactDir + "/" + name + ".png")
    }
    // Escape and a click beside the dialog, then a moment for either to act.
    function tryToDismiss(dialog) {
        keyClick(Qt.Key_Escape)
        mouseClick(testCase, 8, 8)
        mouseClick(testCase, testCase.width - 8, testCase.height - 8)
        wait(50)
        verify(dialog.visible, "dismissed by Escape or a click outside")
    }

    function test_waiting_dialog_closes_only_by_its_buttons() {
        const dialog = PairingViews.showPairingDialog(testCase, "dev-l")
        verify(dialog !== null)
        tryVerify(() => dialog.opened)
        const confirm = findChild(dialog.footer, "pairingConfirm")
        const code = findChild(dialog.contentItem, "pairingCodeText")
        verify(!confirm.enabled, "Confirm before the peer accepted")
        compare(code.text, "••••-••••-••••-••••")
        compare(dialog.title, "Pairing with Laptop")
        shoot("pairing-waiting")
        tryToDismiss(dialog)

        fixture.acceptRemote("A1B2-C3D4-E5F6-0718")
        tryVerify(() => confirm.enabled)
        compare(code.text, "A1B2-C3D4-E5F6-0718")
        compare(dialog.title, "Confirm pairing with Laptop")
        compare(findChild(dialog.contentItem, "pairingStatus").label, "Laptop is ready.")
        shoot("pairing-waiting-confirmable")
        tryToDismiss(dialog)

        // The code can be selected and copied.
        code.selectAll()
        compare(code.selectedText, "A1B2-C3D4-E5F6-0718")

        mouseClick(findChild(dialog.footer, "pairingCancel"))
        tryVerify(() => !dialog.visible)
        tryVerify(() => fixture.serviceCalls().indexOf("cancelInitiatorPairing dev-l") >= 0)
        fixture.endPairing()
    }

    function test_request_dialog_closes_only_by_its_buttons() {
        createTemporaryObject(hostComponent, testCase)
        fixture.arrive("p1", "Pixel <b>8</b>", 1, "1234-5678-9ABC-DEF0")
        tryVerify(() => fixture.dialogOver(testCase, "pairingRequestDialog") !== null)
        const first = fixture.dialogOver(testCase, "pairingRequestDialog")
        tryVerify(() => first.opened)
        const name = findChild(first.contentItem, "pairingRequesterName")
        compare(name.text, "Pixel <b>8</b>")
        compare(name.textFormat, Text.PlainText)
        compare(findChild(first.contentItem, "pairingRequesterKind").text,
                "Android phone wants to pair with this device")
        compare(findChild(first.contentItem, "pairingCodeText").text, "1234-5678-9ABC-DEF0")
        compare(findChild(first.contentItem, "pairingAutoDecline").text, "Auto-declining in 60 seconds")
        shoot("pairing-request")
        tryToDismiss(first)

        // A repeat with another code replaces the dialog; Accept answers the request it shows.
        fixture.arrive("p1", "Pixel <b>8</b>", 2, "0000-1111-2222-3333")
        tryVerify(() => !first.visible)
        tryVerify(() => fixture.dialogOver(testCase, "pairingRequestDialog") !== null)
        const second = fixture.dialogOver(testCase, "pairingRequestDialog")
        compare(findChild(second.contentItem, "pairingCodeText").text, "0000-1111-2222-3333")
        tryVerify(() => second.opened)
        mouseClick(findChild(second.footer, "pairingAccept"))
        tryVerify(() => fixture.serviceCalls().indexOf("acceptPairing p1 2") >= 0)
        verify(fixture.serviceCalls().indexOf("acceptPairing p1 1") < 0)

        // A withdrawn request's dialog closes.
        fixture.arrive("p2", "Tablet", 3, "4444-5555-6666-7777")
        tryVerify(() => fixture.dialogOver(testCase, "pairingRequestDialog") !== null)
        const third = fixture.dialogOver(testCase, "pairingRequestDialog")
        tryVerify(() => third.opened)
        fixture.withdraw("p2")
        tryVerify(() => !third.visible)
        verify(fixture.serviceCalls().indexOf("declinePairing p2 3") < 0)
    }
}
