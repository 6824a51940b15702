import QtQuick
import QtTest
import Tavelo.Kit
import Tavelo.App
import Tavelo.Transfer

// The transfers page over the registry of fakes: the next page loads once when the list is scrolled into its
// last 200 pixels, and the busy row goes once a short page arrives.
TestCase {
    id: testCase
    name: "TransferDashboard"
    when: windowShown
    visible: true
    width: 800
    height: 600

    Component {
        id: pageComponent
        TransferDashboard {
            width: 800
            height: 600
        }
    }

    function pageLoads() {
        return fixture.transferCalls().filter(call => call.startsWith("getTransferHistory"))
    }

    function test_scrolling_to_the_end_loads_the_next_page_once() {
        fixture.setHistory(120)
        const page = createTemporaryObject(pageComponent, testCase)
        tryCompare(page.model.records, "length", 50)
        const busy = findChild(page, "moreBusy")
        verify(busy.visible)
        const list = page.list
        const before = pageLoads().length

        fixture.holdHistory(true)
        list.contentY = list.contentHeight - list.height - 300
        compare(pageLoads().length, before, "not yet within the last 200 pixels")
        list.contentY = list.contentHeight - list.height - 150
        list.contentY = list.contentHeight - list.height - 50
        compare(pageLoads().slice(before), ["getTransferHistory 50 50"], "once while it loads")
        fixture.holdHistory(false)
        fixture.releaseHistory()
        tryCompare(page.model.records, "length", 100)

        list.contentY = list.contentHeight - list.height
        tryCompare(page.model.records, "length", 120)
        verify(!page.model.hasMore)
        tryCompare(busy, "visible", false)
    }
}
