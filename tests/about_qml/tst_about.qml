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
            const website = findChild(about, "aboutLink-website")
            verify(website)
            mouseClick(website)
            compare(fixture.opened, ["https://www.tavelo.invalid"])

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
            compare(fixture.opened, ["https://www.tavelo.invalid"])
        }

        function test_legal_page_states() {
            // The first opening shows the spinner until the read ends, then the document.
            const popup = about.openLegal(5)   // acceptable use: missing in English
            const missing = popup.page
            compare(missing.status, "loading")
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
    }
}
