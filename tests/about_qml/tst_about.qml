import QtQuick
import QtTest
import Tavelo.About
import Tavelo.Legal

Item {
    id: top
    width: 900
    height: 1600

    AboutContent {
        id: about
        anchors.fill: parent
    }

    TestCase {
        name: "About"
        when: windowShown

        function closeOpened() {
            if (about.openedPage) {
                about.openedPage.close()
                tryVerify(() => about.openedPage === null || !about.openedPage.opened)
            }
        }

        function test_each_link_does_its_action() {
            fixture.clearOpened()
            verify(!findChild(about, "aboutLink-website"), "no Website entry without a web site")
            verify(!findChild(about, "aboutFamily").visible, "the built-in catalog holds no other product")

            mouseClick(findChild(about, "aboutLink-licenses"))
            tryVerify(() => about.openedPage && about.openedPage.page)
            compare(about.openedPage.page.appName, "Tavelo Transfer")
            closeOpened()

            // Privacy, terms, EULA, GDPR, cookies, acceptable use: each opens its own document.
            const expected = [1, 0, 2, 3, 4, 5]
            const titles = ["Privacy Policy", "Terms of Service", "End User License Agreement", "GDPR Policy",
                            "Cookie Policy", "Acceptable Use Policy"]
            for (let i = 0; i < expected.length; ++i) {
                const link = findChild(about, "aboutLink-legal" + expected[i])
                verify(link, "link " + expected[i])
                compare(link.text, titles[i])
                mouseClick(link)
                tryVerify(() => about.openedPage && about.openedPage.page)
                compare(about.openedPage.page.type, expected[i])
                compare(findChild(about.openedPage.page, "legalTitle").text, titles[i])
                // The back button closes the page.
                mouseClick(findChild(about.openedPage.page, "legalBack"))
                tryVerify(() => !about.openedPage || !about.openedPage.opened)
            }
            compare(fixture.opened, [], "nothing opened in a browser")
        }

        // The licence page: a filter chip takes its click and the page stays; Escape closes it, as it closes a
        // legal document.
        function test_pages_take_their_clicks_and_close_on_escape() {
            mouseClick(findChild(about, "aboutLink-licenses"))
            tryVerify(() => about.openedPage && about.openedPage.page)
            const popup = about.openedPage
            const viewer = popup.page
            tryVerify(() => !viewer.viewer.loading, 5000)
            waitForRendering(viewer)
            mouseClick(findChild(viewer, "chip_MIT"))
            compare(viewer.viewer.family, "MIT")
            verify(popup.opened, "the chip's click leaves the page open")
            keyClick(Qt.Key_Escape)
            tryVerify(() => about.openedPage === null || !about.openedPage.opened)

            mouseClick(findChild(about, "aboutLink-legal1"))
            tryVerify(() => about.openedPage && about.openedPage.page && about.openedPage.opened)
            keyClick(Qt.Key_Escape)
            tryVerify(() => about.openedPage === null || !about.openedPage.opened)
        }

        function test_legal_page_states() {
            // The first opening shows the spinner until the read ends, then the document. The read runs on a worker
            // and may already have ended when the page appears, so the spinner is checked only while it lasts.
            const popup = about.openLegal(5)   // acceptable use: missing in English
            const missing = popup.page
            verify(missing.status === "loading" || missing.status === "error", missing.status)
            if (missing.status === "loading")
                verify(findChild(missing, "legalLoading").visible)
            tryCompare(missing, "status", "error")
            const alert = findChild(missing, "legalError")
            verify(alert.visible)
            compare(alert.title, "This document could not be loaded.")
            verify(alert.message.indexOf("assets/legal/en/acceptable_use.md") >= 0, alert.message)
            verify(alert.width <= 480)
            closeOpened()

            const bad = about.openLegal(0).page   // not UTF-8
            tryCompare(bad, "status", "error")
            verify(findChild(bad, "legalError").message.indexOf("UTF-8") >= 0)
            closeOpened()

            const page = about.openLegal(1).page
            tryCompare(page, "status", "data")
            const viewer = findChild(page, "legalViewer")
            verify(viewer.visible)
            // Opened again: the cached document at once.
            closeOpened()
            compare(about.openLegal(1).page.status, "data")
            closeOpened()
        }

        function test_link_tapped_in_a_document_goes_to_the_url_opener() {
            fixture.clearOpened()
            // The privacy policy ("Read [the terms](...) first."), read before: its cached text shows at once.
            const page = about.openLegal(1).page
            compare(page.status, "data")
            const edit = findChild(page, "markdownText")
            verify(edit)
            const plain = () => edit.getText(0, edit.length)
            tryVerify(() => plain().indexOf("the terms") >= 0, 5000, plain())
            const link = edit.positionToRectangle(plain().indexOf("the terms") + 4)
            const beside = edit.positionToRectangle(plain().indexOf("first") + 2)
            // A click on the text beside the link opens nothing; one on the link opens its address.
            mouseClick(edit, beside.x + 1, beside.y + beside.height / 2)
            compare(fixture.opened, [])
            mouseClick(edit, link.x + 1, link.y + link.height / 2)
            compare(fixture.opened, ["https://example.org/terms"])
            closeOpened()
        }
    }
}
