import QtQuick
import QtTest
import Tavelo.Kit

// The update screens on a real X server in light and dark, kept as PNG files: the critical bar's icon wears the
// error status colour and every bar ends in its bottom border.
Item {
    id: root
    width: gallery.width
    height: gallery.height

    UpdateGallery {
        id: gallery
    }

    TestCase {
        name: "UpdateGallery"
        when: windowShown

        function close(actual, expected) {
            var e = Qt.color(expected)
            return Math.abs(actual.r - e.r) * 255 <= 3 && Math.abs(actual.g - e.g) * 255 <= 3
                    && Math.abs(actual.b - e.b) * 255 <= 3
        }

        // How many pixels of the item's box are close to the colour.
        function countColour(image, item, colour) {
            var p = item.mapToItem(gallery, 0, 0)
            var n = 0
            for (var y = Math.floor(p.y); y < p.y + item.height; ++y)
                for (var x = Math.floor(p.x); x < p.x + item.width; ++x)
                    if (close(image.pixel(x, y), colour))
                        ++n
            return n
        }

        function test_render_data() {
            return [ { tag: "light", mode: 1 }, { tag: "dark", mode: 2 } ]
        }

        function test_render(data) {
            Theme.mode = data.mode
            wait(50)
            waitForRendering(gallery)
            var image = grabImage(gallery)
            image.save(artifactDir + "/update-gallery-" + data.tag + ".png")

            var critical = findChild(gallery, "bar-critical")
            verify(countColour(image, findChild(critical, "update-bar-icon"), Theme.statusError) > 4,
                   "critical icon in the error colour")
            var available = findChild(gallery, "bar-available")
            compare(countColour(image, findChild(available, "update-bar-icon"), Theme.statusError), 0)
            verify(countColour(image, findChild(available, "update-bar-icon"), Theme.textSecondary) > 4)
            var bars = ["available", "critical", "downloading", "downloaded", "failed"]
            for (var i = 0; i < bars.length; ++i) {
                var bar = findChild(gallery, "bar-" + bars[i])
                var p = bar.mapToItem(gallery, bar.width / 2, bar.height - 1)
                verify(close(image.pixel(Math.round(p.x), Math.round(p.y)), Theme.dividerColor),
                       bars[i] + " bottom border: " + image.pixel(Math.round(p.x), Math.round(p.y)))
                var q = bar.mapToItem(gallery, bar.width / 2, bar.height - 3)
                verify(!close(image.pixel(Math.round(q.x), Math.round(q.y)), Theme.dividerColor),
                       bars[i] + " above the border")
            }
        }
    }
}
