import QtQuick
import QtQuick.Controls
import QtTest
import Tavelo.Kit
import "../support/screen_tones.js" as Tones

// The related-products page and its card on the fixture catalog (tests/ui_kit/fixtures/family_catalog.json):
// this product left out of the desktop grid, grid columns by width, coming soon, calls to action, links opened.
Item {
    id: root
    width: 1000
    height: 900

    readonly property var labels: TaveloFamily.labels([
        "More from Tavelo", "Made by the same team", "Apps that work well together.", "Back", "Desktop",
        "Mobile", "IDE", "Install", "Learn more", "Get on the store", "Open marketplace", "Coming soon",
        "Editor plug-ins", "Send files without leaving your editor.", "More from Tavelo", "Other apps by the maker"])

    Component {
        id: pageComponent
        TaveloFamilyPage {
            height: root.height
            productKey: "TAVELO_TRANSFER"
            labels: root.labels
        }
    }

    TestCase {
        name: "FamilyPage"
        when: windowShown

        function init() {
            Theme.mode = 1
            tools.clearOpenedLinks()
        }

        function cards(page, sectionName) {
            var section = findChild(page, sectionName)
            var out = []
            var stack = [section]
            while (stack.length > 0) {
                var item = stack.pop()
                for (var i = item.children.length - 1; i >= 0; --i) {
                    var child = item.children[i]
                    if (child.objectName === "productCard" && child.visible)
                        out.push(child)
                    else
                        stack.push(child)
                }
            }
            return out
        }

        function rowsOf(page, sectionName) {
            var section = findChild(page, sectionName)
            var out = []
            var stack = [section]
            while (stack.length > 0) {
                var item = stack.pop()
                for (var i = item.children.length - 1; i >= 0; --i) {
                    var child = item.children[i]
                    if (child.objectName === "gridRow")
                        out.push(child)
                    else
                        stack.push(child)
                }
            }
            return out.sort(function(a, b) { return a.y - b.y })
        }

        function cellsOf(row) {
            var out = []
            for (var i = 0; i < row.children.length; ++i)
                if (row.children[i].objectName === "productCell" || row.children[i].objectName === "fillerCell")
                    out.push(row.children[i].objectName)
            return out
        }

        function test_sections_grid_and_actions() {
            var page = createTemporaryObject(pageComponent, root, { width: 1000 })
            waitForRendering(page)
            // Desktop: three others in one row of three; the product itself is left out.
            var desktop = cards(page, "desktopSection")
            compare(desktop.map(function(c) { return c.entry.key }), ["TAVELO_NOTES", "TAVELO_CLIPS", "TAVELO_VAULT"])
            compare(desktop[0].height, desktop[1].height, "cards of a row share the tallest height")
            // Mobile: getOnStore shows the install label and opens the download link.
            var scan = cards(page, "mobileSection")[0]
            compare(findChild(scan, "cardCta").label, "Install")
            mouseClick(scan, 20, 20)
            compare(tools.openedLinks(), ["https://example.test/scan/download"])
            // Coming soon: the badge, no action, and a tap does nothing.
            var vault = desktop[2]
            verify(findChild(vault, "comingSoonBadge").visible)
            verify(!findChild(vault, "cardCta").visible)
            mouseClick(vault, 20, 20)
            compare(tools.openedLinks().length, 1)
            compare(findChild(desktop[1], "cardCta").label, "Learn more")
            // IDE: every entry, this product's key included.
            verify(findChild(page, "ideSection").visible)
        }

        function test_grid_columns_follow_the_width_data() {
            return [
                { tag: "1000", width: 1000, rows: [["productCell", "productCell", "productCell"]] },
                { tag: "700", width: 700 + 48, rows: [["productCell", "productCell"], ["productCell", "fillerCell"]] },
                { tag: "450", width: 450 + 48, rows: [["productCell"], ["productCell"], ["productCell"]] },
            ]
        }

        function test_grid_columns_follow_the_width(data) {
            var page = createTemporaryObject(pageComponent, root, { width: data.width })
            waitForRendering(page)
            compare(rowsOf(page, "desktopSection").map(cellsOf), data.rows)
        }

        function test_empty_families_show_no_section() {
            var page = createTemporaryObject(pageComponent, root, { width: 900, productKey: "TAVELO_SCAN" })
            verify(!findChild(page, "mobileSection").visible, "the only mobile row is this product")
            verify(findChild(page, "desktopSection").visible)
        }

        Component {
            id: promoComponent
            TaveloFamilyPromoButton {
                x: 20
                y: 20
                width: 340
                productKey: "TAVELO_TRANSFER"
                labels: root.labels
            }
        }

        function test_promo_button_opens_the_page() {
            var button = createTemporaryObject(promoComponent, root)
            compare(findChild(button, "promoTitle").text, "More from Tavelo")
            compare(findChild(button, "promoSubtitle").text, "Other apps by the maker")
            mouseClick(button)
            tryVerify(function() { return button.pageOpen })
            var popup = findChild(button, "familyPagePopup")
            tryVerify(function() { return popup.contentItem.item !== null })
            mouseClick(findChild(popup.contentItem.item, "familyCloseIcon"))
            tryVerify(function() { return !button.pageOpen })
            verify(button.hasOtherProducts, "the fixture catalog has products besides this one")

            // Escape closes it as it closes the other pages over the window.
            mouseClick(button)
            tryVerify(function() { return button.pageOpen && popup.contentItem.item !== null })
            tryVerify(function() { return popup.contentItem.item.activeFocus })
            keyClick(Qt.Key_Escape)
            tryVerify(function() { return !button.pageOpen })
        }

        Component {
            id: aboutStackComponent
            StackView {
                width: root.width
                height: root.height
                initialItem: Item {}
            }
        }

        Component {
            id: aboutPageComponent
            Item {
                TaveloFamilyPromoButton {
                    objectName: "promo"
                    width: 340
                    productKey: "TAVELO_TRANSFER"
                    labels: root.labels
                    navigator: parent.StackView.view
                }
            }
        }

        function test_promo_button_replaces_the_page_it_sits_on() {
            var stack = createTemporaryObject(aboutStackComponent, root)
            stack.push(aboutPageComponent)
            tryVerify(function() { return stack.depth === 2 && !stack.busy })
            mouseClick(findChild(stack.currentItem, "promo"))
            tryVerify(function() { return !stack.busy && findChild(stack.currentItem, "familyHeader") !== null })
            compare(stack.depth, 2, "the about page was closed")
            compare(stack.currentItem.productKey, "TAVELO_TRANSFER")
            mouseClick(findChild(stack.currentItem, "familyCloseIcon"))
            tryVerify(function() { return stack.depth === 1 && !stack.busy })

            // Escape pops the page too.
            stack.push(aboutPageComponent)
            tryVerify(function() { return stack.depth === 2 && !stack.busy })
            mouseClick(findChild(stack.currentItem, "promo"))
            tryVerify(function() { return !stack.busy && findChild(stack.currentItem, "familyHeader") !== null })
            stack.currentItem.forceActiveFocus()
            keyClick(Qt.Key_Escape)
            tryVerify(function() { return stack.depth === 1 && !stack.busy })
        }

        function test_screenshots_data() {
            return [{ tag: "light", mode: 1 }, { tag: "dark", mode: 2 }]
        }

        function test_screenshots(data) {
            Theme.mode = data.mode
            var page = createTemporaryObject(pageComponent, root, { width: 1000 })
            waitForRendering(page)
            var image = grabImage(page)
            image.save(artifactDir + "/family-page-fixture-" + data.tag + ".png")
            // The page and its header in the theme's canvas and chrome.
            var tones = Tones.of(data.mode)
            compare(Tones.mismatch(image, page, page, page.width - 4, page.height - 4, tones.page, "page"), "")
            var header = findChild(page, "familyHeader")
            compare(Tones.mismatch(image, page, header, header.width - 4, header.height - 4, tones.chrome, "header"), "")
        }
    }
}
