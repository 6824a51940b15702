.pragma library
// The palette's tones that the screenshots of the QML tests are checked against, light and dark. They are the
// palette's values written out, not read back from the theme, so that a mode the theme stops styling is caught.
//
//     import "../support/screen_tones.js" as Tones
//     compare(Tones.mismatch(image, page, card, 4, 4, Tones.of(data.mode).card, "card"), "")

var light = { page: "#f7f8fa", card: "#ffffff", chrome: "#f0f1f3", border: "#d8dae0" }
var dark = { page: "#1e2126", card: "#2b2f36", chrome: "#191b1f", border: "#3a3f47" }

// The tones of a theme mode (1 light, 2 dark).
function of(mode) {
    return mode === 2 ? dark : light
}

// "" when the pixel of `image` (a grab of `grabbed`) at (x, y) of `item` is `expected` within 2 per channel;
// otherwise what was found where.
function mismatch(image, grabbed, item, x, y, expected, what) {
    var p = item.mapToItem(grabbed, x, y)
    var px = Math.round(p.x), py = Math.round(p.y)
    var actual = image.pixel(px, py)
    var e = Qt.color(expected)
    if (Math.abs(actual.r - e.r) * 255 <= 2 && Math.abs(actual.g - e.g) * 255 <= 2
            && Math.abs(actual.b - e.b) * 255 <= 2)
        return ""
    return what + ": " + actual + " at " + px + "," + py + ", expected " + expected
}
