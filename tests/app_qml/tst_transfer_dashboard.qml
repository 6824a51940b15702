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
        tryCompare(page.model.records, "count", 50)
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
        tryCompare(page.model.records, "count", 100)

        list.contentY = list.contentHeight - list.height
        tryCompare(page.model.records, "count", 120)
        verify(!page.model.hasMore)
        tryCompare(busy, "visible", false)
    }

    function test_clear_all_asks_first_and_search_shows_its_empty_view() {
        fixture.setHistory(3)
        const page = createTemporaryObject(pageComponent, testCase)
        tryCompare(page.model.records, "count", 3)
        const clear = findChild(page, "clearHistory")
        verify(clear.enabled)

        page.model.setFilter(2) // received: none among these sends
        compare(page.model.records.count, 0)
        compare(findChild(page, "emptyTitle").text, "No transfer history yet")
        verify(clear.enabled, "the unfiltered records are not empty")
        page.model.setFilter(0)

        let dialog = page.confirmClearAll()
        tryCompare(dialog, "opened", true)
        mouseClick(findChild(dialog, "confirmCancel"))
        tryCompare(dialog, "visible", false)
        compare(page.model.records.count, 3, "Cancel keeps the history")
        dialog = page.confirmClearAll()
        tryCompare(dialog, "opened", true)
        mouseClick(findChild(dialog, "confirmAccept"))
        tryCompare(page.model.records, "count", 0)
        verify(!clear.enabled)
        verify(fixture.transferCalls().indexOf("clearTransferHistory") >= 0)

        fixture.setHistory(3)
        tryCompare(page.model.records, "count", 3)
        const field = findChild(page, "historySearch")
        field.text = "nothing like it"
        verify(findChild(page, "clearSearch").visible)
        tryCompare(page.model.records, "count", 0)
        compare(findChild(page, "emptyTitle").text, "No matching transfers")
        verify(!clear.enabled, "a search without results leaves nothing to clear")
        mouseClick(findChild(page, "clearSearch"))
        compare(field.text, "")
        tryCompare(page.model.records, "count", 3)
    }
}
