import QtQuick
import QtTest
import Tavelo.Kit

// Renders the gallery in light and dark to PNG files (kept as test artifacts) and samples pixels at known points
// against the palette.
Item {
    id: root
    width: gallery.width
    height: gallery.height

    KitGallery {
        id: gallery
    }

    TestCase {
        name: "KitGallery"
        when: windowShown

        function channelsClose(actual, expected) {
            var e = Qt.color(expected)
            return Math.abs(actual.r - e.r) * 255 <= 2 && Math.abs(actual.g - e.g) * 255 <= 2
                    && Math.abs(actual.b - e.b) * 255 <= 2
        }

        function expectPixel(image, item, x, y, expected, what) {
            var p = item.mapToItem(gallery, x, y)
            var actual = image.pixel(Math.round(p.x), Math.round(p.y))
            verify(channelsClose(actual, expected), what + ": " + actual + " at " + Math.round(p.x) + ","
                   + Math.round(p.y) + ", expected " + expected)
        }

        // Whether some pixel of the item's box is the expected colour (for drawings that turn).
        function anyPixel(image, item, expected) {
            var p = item.mapToItem(gallery, 0, 0)
            for (var y = Math.round(p.y); y < p.y + item.height; ++y)
                for (var x = Math.round(p.x); x < p.x + item.width; ++x)
                    if (x < image.width && y < image.height && channelsClose(image.pixel(x, y), expected))
                        return true
            return false
        }

        // Progress, busy, radio, row and scroll-view controls wear the accent and the theme's track, also after the
        // accent changes.
        function expectProgressControls(image, data, what) {
            var half = findChild(gallery, "progressHalf")
            expectPixel(image, half, 3, half.height / 2, Theme.primaryColor, what + "progress fill")
            expectPixel(image, half, half.width - 3, half.height / 2, data.border, what + "progress track")
            verify(anyPixel(image, findChild(gallery, "busy"), Theme.primaryColor), what + "busy indicator in the accent")
            var chosen = findChild(findChild(gallery, "radioChecked"), "radioDot")
            expectPixel(image, chosen, chosen.width / 2, chosen.height / 2, Theme.primaryColor, what + "radio dot")
            var plain = findChild(findChild(gallery, "radioPlain"), "radioIndicator")
            expectPixel(image, plain, plain.width / 2, plain.height / 2, data.page, what + "unchecked radio")
            var thumb = findChild(findChild(gallery, "scrollView"), "scrollThumb")
            verify(thumb !== null, "the scroll view's bar is the kit's")
            verify(anyPixel(image, thumb,
                            Qt.tint(data.page, ControlTheme.scrollbarThumb(false, false))),
                   what + "scroll view bar of the kit")
        }

        function test_render_data() {
            return [
                { tag: "light", mode: 1, page: "#f7f8fa", card: "#ffffff", chrome: "#f0f1f3", border: "#d8dae0",
                  hover: "#f5f5f5", tonal: "#dfe1e5" },
                { tag: "dark", mode: 2, page: "#1e2126", card: "#2b2f36", chrome: "#191b1f", border: "#3a3f47",
                  hover: "#3c3f46", tonal: "#3a3f47" },
            ]
        }

        function test_render(data) {
            Theme.mode = data.mode
            var hovered = findChild(gallery, "cardTappable")
            mouseMove(hovered, hovered.width - 6, hovered.height - 6)
            tryVerify(function() { return findChild(hovered, "cardHover").hovered })
            findChild(gallery, "galleryMenu").popup(findChild(gallery, "menuPlace"), 0, 0)
            findChild(gallery, "fieldFocused").forceActiveFocus(Qt.TabFocusReason)
            wait(100)
            waitForRendering(gallery)
            // The window's content, so that the popups (menu, tooltip, dialog) are in the picture.
            var image = grabImage(root.Window.window.contentItem)
            image.save(artifactDir + "/kit-gallery-" + data.tag + ".png")

            expectPixel(image, gallery, 4, 4, data.page, "page background")
            var surface = findChild(gallery, "cardSurface")
            expectPixel(image, surface, surface.width - 6, surface.height - 6, data.card, "card tone")
            var chrome = findChild(gallery, "cardChrome")
            expectPixel(image, chrome, chrome.width - 6, chrome.height - 6, data.chrome, "chrome tone")
            var outlined = findChild(gallery, "cardOutlined")
            expectPixel(image, outlined, 0, outlined.height / 2, data.border, "card border")
            var selected = findChild(gallery, "cardSelected")
            expectPixel(image, selected, 0, selected.height / 2, Theme.primaryColor, "selected border")
            expectPixel(image, selected, selected.width - 6, selected.height - 6,
                        Qt.tint(data.card, Qt.rgba(Theme.primaryColor.r, Theme.primaryColor.g, Theme.primaryColor.b, 0.1)),
                        "selected tint")
            // The hovered card: the hover overlay (black 4 % / white 8 %) over the card tone.
            expectPixel(image, hovered, hovered.width - 6, hovered.height - 6, data.hover, "hover overlay")

            var segmented = findChild(gallery, "segmentedGroup")
            var first = findChild(segmented, "option0")
            expectPixel(image, first, first.width - 3, 3, Theme.primaryColor, "selected option")
            // A filled button wears the accent; a focused field its 1.5-px accent border.
            var filled = findChild(gallery, "buttonFilled")
            expectPixel(image, filled, 4, filled.height / 2, Theme.primaryColor, "filled button")
            var focused = findChild(gallery, "fieldFocused")
            verify(focused.activeFocus)
            expectPixel(image, focused, 0, focused.height / 2, Theme.primaryColor, "focused field border")
            expectPixel(image, focused, focused.width - 3, focused.height / 2, data.page, "field fill")
            var tonal = findChild(gallery, "buttonTonal")
            expectPixel(image, tonal, 4, tonal.height / 2, data.tonal, "tonal button")
            var on = findChild(findChild(gallery, "switchOn"), "switchTrack")
            expectPixel(image, on, 4, on.height / 2, Theme.primaryColor, "switch on")
            expectProgressControls(image, data, "")

            Theme.accent = "#3B82F6"
            wait(50)
            waitForRendering(gallery)
            var blue = grabImage(root.Window.window.contentItem)
            blue.save(artifactDir + "/kit-gallery-" + data.tag + "-blue.png")
            verify(!Qt.colorEqual(Theme.primaryColor, "#f4a62a"))
            expectProgressControls(blue, data, "other accent: ")
            Theme.accent = "#F4A62A"

            findChild(gallery, "galleryMenu").close()
            if (data.mode === 2)
                verify(Qt.colorEqual(Theme.primaryColor, "#f4a62a"), "the kit accent reads on dark as it is")
        }
    }
}
