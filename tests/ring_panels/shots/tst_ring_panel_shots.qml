import QtQuick
import QtTest
import Tavelo.Kit
import Tavelo.App
import Tavelo.RingPanels
import "../../support/screen_tones.js" as Tones

// The three panels side by side, 300 pixels wide as beside the ring, in the light and the dark theme: a paired
// phone added by address and on a running transfer, this computer with its QR code, and a phone on the cable that
// the system does not let us open. Saved to the artifact folder, each checked against the theme's tones.
TestCase {
    id: testCase
    name: "RingPanelShots"
    when: windowShown
    visible: true
    width: 960
    height: 900

    Component {
        id: pageComponent
        Rectangle {
            property alias devicePanel: devicePanel
            property alias localPanel: localPanel
            property alias cablePanel: cablePanel
            width: 960
            height: 900
            color: Theme.pageBackground
            Row {
                anchors.fill: parent
                RingPanel { id: devicePanel; width: 320; height: parent.height }
                RingPanel { id: localPanel; width: 320; height: parent.height }
                RingPanel { id: cablePanel; width: 320; height: parent.height }
            }
        }
    }

    function test_panels_light_and_dark() {
        fixture.setLocal({ id: "5f1c9a04d2e84b7c", name: "Studio \"North\"", type: "desktop", os: "linux",
                           address: "192.168.1.10", port: 53317, fingerprint: "3a".repeat(32) })
        fixture.setDevices([{ id: "b", name: "Ben's Pixel 7", type: "phone", os: "android", status: "paired",
                              address: "192.168.1.30", port: 53317, fingerprint: "c4".repeat(32) }])
        fixture.select("b")
        fixture.setManualAddress("b", "192.168.1.30")
        for (const dark of [false, true]) {
            fixture.setDark(dark)
            const page = createTemporaryObject(pageComponent, testCase)
            page.devicePanel.deviceId = "b"
            page.devicePanel.panelKind = "device"
            page.localPanel.panelKind = "local"
            page.cablePanel.panelKind = "cable"
            const local = findChild(page.localPanel, "localDevicePanel")
            local.showQr = true
            fixture.showCable(findChild(page.cablePanel, "cableDetailPanel").model, "noPermissions", true)
            waitForRendering(page)
            wait(50)
            const path = artifactDir + "/ring-panels-" + (dark ? "dark" : "light") + ".png"
            const image = grabImage(page)
            image.save(path)
            // Each panel over the page's canvas, in the theme's tones at its bottom corner.
            const tones = Tones.of(dark ? 2 : 1)
            for (const panel of [page.devicePanel, page.localPanel, page.cablePanel])
                compare(Tones.mismatch(image, page, panel, panel.width - 4, panel.height - 4, tones.page,
                                       panel.panelKind + " panel"), "")
            page.destroy()
        }
        fixture.setDark(false)
    }
}
