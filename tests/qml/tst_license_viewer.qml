import QtQuick
import QtQuick.Controls
import QtTest
import Tavelo.Kit
import "../support/screen_tones.js" as Tones

// The licence viewer on three fixture packages (alpha-lib MIT, beta-kit Apache-2.0, gamma-utils BSD-3-Clause):
// the wide and narrow layouts at the 600-px edge, a selection that stays when filtered out, copying.
Item {
    id: root
    width: 900
    height: 600

    Component {
        id: viewerComponent
        TaveloLicenseViewer {
            height: root.height
            appName: "Tavelo Transfer"
        }
    }

    TestCase {
        id: testCase
        name: "LicenseViewer"
        when: windowShown

        function init() {
            Theme.mode = 1
            tools.useLicenses("fixture")
        }

        function openViewer(width) {
            var viewer = createTemporaryObject(viewerComponent, root, { width: width })
            tryVerify(function() { return !viewer.viewer.loading }, 5000)
            waitForRendering(viewer)
            return viewer
        }

        function rowNames(viewer) {
            var rows = viewer.viewer.visibleEntries
            var names = []
            for (var i = 0; i < rows.count; ++i)
                names.push(rows.get(i).name)
            return names
        }

        function clickRow(viewer, name) {
            var row = findChild(viewer, "row_" + name)
            verify(row !== null, "row " + name)
            mouseClick(row, 40, row.height / 2)
        }

        function test_layout_at_the_600_px_edge_data() {
            return [{ tag: "599 narrow", width: 599, wide: false }, { tag: "600 wide", width: 600, wide: true }]
        }

        function test_layout_at_the_600_px_edge(data) {
            var viewer = openViewer(data.width)
            compare(findChild(viewer, "wideLayout").visible, data.wide)
            compare(findChild(viewer, "narrowLayout").visible, !data.wide)
            // The registry's entry naming alpha-lib and alpha-extra shows under alpha-lib only; sorted by name.
            compare(rowNames(viewer), ["alpha-lib", "beta-kit", "gamma-utils"])
            compare(findChild(viewer, "countChip").children[0].text, "3 packages")
            compare(findChild(viewer, "footerText").text, "3 packages")
            if (data.wide)
                compare(findChild(viewer, "emptyStateLine").text, "3 open-source packages power this app")
        }

        function test_wide_selection_stays_shown_when_filtered_out() {
            var viewer = openViewer(900)
            clickRow(viewer, "alpha-lib")
            tryCompare(viewer.viewer, "selected", "alpha-lib")
            tryVerify(function() { return findChild(viewer, "detailName") !== null })
            compare(findChild(viewer, "detailName").text, "alpha-lib")
            compare(findChild(viewer, "idPill").children[0].text, "MIT")
            compare(findChild(viewer, "paragraphCount").text, "4 paragraphs")
            verify(findChild(findChild(viewer, "row_alpha-lib"), "accentBar").visible)

            mouseClick(findChild(viewer, "chip_Apache-2.0"))
            compare(viewer.viewer.family, "Apache-2.0")
            compare(rowNames(viewer), ["beta-kit"])
            compare(findChild(viewer, "footerText").text, "1 of 3")
            compare(findChild(viewer, "detailName").text, "alpha-lib", "the detail stays")

            var search = findChild(viewer, "searchField")
            search.forceActiveFocus()
            keyClick(Qt.Key_Z)
            keyClick(Qt.Key_Z)
            compare(viewer.viewer.query, "zz")
            verify(findChild(viewer, "noMatch").visible)
            compare(findChild(viewer, "noMatchText").text, "No packages match \"zz\"")
            mouseClick(findChild(viewer, "clearSearchIcon"))
            compare(viewer.viewer.query, "")
            compare(search.text, "")
            compare(findChild(viewer, "detailName").text, "alpha-lib")
        }

        // Each chip takes its own click (nothing under the viewer sees one) and shows its whole label in the
        // 320-px pane: the last one is not cut.
        function test_chips_take_their_own_click_and_all_show() {
            var under = createTemporaryObject(underComponent, root)
            var viewer = createTemporaryObject(viewerComponent, root, { width: 900 })
            tryVerify(function() { return !viewer.viewer.loading }, 5000)
            waitForRendering(viewer)
            var row = findChild(viewer, "familyChips")
            var families = ["All", "MIT", "Apache-2.0", "BSD", "MPL", "Other"]
            for (var i = 0; i < families.length; ++i) {
                var chip = findChild(viewer, "chip_" + families[i])
                verify(chip !== null, families[i])
                var right = chip.mapToItem(row, chip.width, 0).x
                verify(right <= row.width, families[i] + " ends at " + right + " of " + row.width)
                verify(chip.children[0].implicitWidth <= chip.width, families[i] + " label fits its chip")
            }
            for (i = families.length - 1; i >= 0; --i) {
                mouseClick(findChild(viewer, "chip_" + families[i]))
                compare(viewer.viewer.family, families[i])
            }
            mouseClick(findChild(viewer, "footerText"))
            mouseWheel(findChild(viewer, "footerText"), 5, 5, 0, -120)
            compare(under.presses, 0, "a click on the viewer never reaches what is under it")
        }

        Component {
            id: underComponent
            MouseArea {
                property int presses: 0
                width: root.width
                height: root.height
                onPressed: ++presses
                onWheel: ++presses
            }
        }

        function test_narrow_shows_one_pane_and_goes_back() {
            var viewer = openViewer(480)
            verify(findChild(viewer, "packageList").visible)
            clickRow(viewer, "beta-kit")
            tryVerify(function() { return findChild(viewer, "narrowHeader") && findChild(viewer, "narrowHeader").visible })
            tryVerify(function() { return findChild(viewer, "packageList") === null }, 2000,
                      "the list gives way to the detail")
            compare(findChild(viewer, "detailName").text, "beta-kit")
            mouseClick(findChild(viewer, "narrowBackIcon"))
            compare(viewer.viewer.selected, "")
            tryVerify(function() { return findChild(viewer, "packageList") !== null })
        }

        function test_copy_puts_the_plain_text_on_the_clipboard() {
            var viewer = openViewer(900)
            clickRow(viewer, "alpha-lib")
            tryVerify(function() { return findChild(viewer, "copyButton") !== null })
            Clipboard.setText("")
            mouseClick(findChild(viewer, "copyButton"))
            compare(Clipboard.text(), "MIT License\n\nPermission is hereby granted, free of charge, to any person "
                    + "obtaining a copy.\n\nConditions\n\n    The above copyright notice shall be included.")
            var message = findChild(viewer, "floatingMessage")
            verify(message.visible)
            compare(message.text, "Copied \"alpha-lib\" license to clipboard")
        }

        function test_back_pops_the_page_from_its_stack() {
            var stack = createTemporaryObject(stackComponent, root)
            stack.push(viewerComponent, { width: 900, appName: "Tavelo Transfer" })
            tryCompare(stack, "depth", 2)
            tryVerify(function() { return !stack.busy && !stack.currentItem.viewer.loading })
            mouseClick(findChild(stack.currentItem, "pageBackIcon"))
            tryCompare(stack, "depth", 1)
        }

        Component {
            id: stackComponent
            StackView {
                width: root.width
                height: root.height
                initialItem: Item {}
            }
        }

        function test_screenshots_data() {
            return [
                { tag: "wide-light", mode: 1, width: 900, select: "alpha-lib" },
                { tag: "narrow-dark", mode: 2, width: 480, select: "" },
            ]
        }

        function test_screenshots(data) {
            Theme.mode = data.mode
            var viewer = openViewer(data.width)
            if (data.select !== "") {
                clickRow(viewer, data.select)
                tryVerify(function() { return findChild(viewer, "detailName") !== null })
            }
            waitForRendering(viewer)
            var image = grabImage(viewer)
            image.save(artifactDir + "/license-viewer-fixture-" + data.tag + ".png")
            verify(image.width === data.width)
            // The title bar in the theme's chrome.
            var bar = findChild(viewer, "licenseTitleBar")
            compare(Tones.mismatch(image, viewer, bar, bar.width - 4, 4, Tones.of(data.mode).chrome, "title bar"), "")
        }
    }
}
