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

        function test_render_data() {
            return [
                { tag: "light", mode: 1, page: "#f7f8fa", card: "#ffffff", chrome: "#f0f1f3", border: "#d8dae0",
                  hover: "#f5f5f5" },
                { tag: "dark", mode: 2, page: "#1e2126", card: "#2b2f36", chrome: "#191b1f", border: "#3a3f47",
                  hover: "#3c3f46" },
            ]
        }

        function test_render(data) {
            Theme.mode = data.mode
            var hovered = findChild(gallery, "cardTappable")
            mouseMove(hovered, hovered.width - 6, hovered.height - 6)
            tryVerify(function() { return findChild(hovered, "cardHover").hovered })
            waitForRendering(gallery)
            var image = grabImage(gallery)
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
            if (data.mode === 2)
                verify(Qt.colorEqual(Theme.primaryColor, "#f4a62a"), "the kit accent reads on dark as it is")
        }
    }
}
