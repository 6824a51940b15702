import QtQuick
import QtQuick.Controls
import QtTest
import Tavelo.Kit

// On a real X server: a TvDialog under three toasts, in light and dark (screenshots kept as artifacts), with
// pixel checks; copying a toast reaches other programs (xclip); dismissing the top toast leaves the dialog its
// keyboard focus.
Rectangle {
    id: root
    width: 900
    height: 640
    color: Theme.pageBackground

    TvNotificationHost {
        id: host
        anchors.fill: parent
        history: false

        Column {
            x: 24
            y: 24
            spacing: 12
            Label { text: "Transfers"; font.pixelSize: 18 }
            Button { text: "Send files…"; highlighted: true }
            TextField { width: 260; placeholderText: "Search devices" }
        }
    }

    TvDialog {
        id: dialog
        title: "Download update"
        icon: "\u2B07"
        iconColor: Theme.primaryColor
        initialWidth: 580
        initialHeight: 420
        minimumWidth: 420
        minimumHeight: 320
        resizable: true
        onCloseRequested: close()
        actions: [
            Button { text: "Cancel"; flat: true; onClicked: dialog.close() },
            Button { text: "Download"; highlighted: true }
        ]
        Column {
            x: 16
            y: 16
            spacing: 10
            Label { text: "Version 2.4.0 is ready to download." }
            CheckBox { text: "Verify the download"; checked: true }
        }
    }

    TestCase {
        name: "DialogWithToasts"
        when: windowShown

        function channelsClose(actual, expected, tolerance) {
            var e = Qt.color(expected)
            var t = tolerance === undefined ? 3 : tolerance
            return Math.abs(actual.r - e.r) * 255 <= t && Math.abs(actual.g - e.g) * 255 <= t
                    && Math.abs(actual.b - e.b) * 255 <= t
        }

        function expectPixel(image, x, y, expected, what) {
            var actual = image.pixel(Math.round(x), Math.round(y))
            verify(channelsClose(actual, expected), what + ": " + actual + " at " + Math.round(x) + ","
                   + Math.round(y) + ", expected " + expected)
        }

        function toasts() {
            var column = host.toastLayer.contentItem
            var result = []
            for (var i = 0; i < column.children.length; ++i)
                if (column.children[i].notification)
                    result.push(column.children[i])
            return result
        }

        function showScene() {
            dialog.open()
            tryVerify(function() { return dialog.opened })
            AppNotification.info("Saved to Downloads")
            AppNotification.warning("Disk almost full", "Only 2 GB are left on the drive that receives your files.",
                                    [{ label: "Free space", action: function() {} },
                                     { label: "Details", action: function() {} }])
            AppNotification.loading("Copying 3 files…")
            tryVerify(function() { return toasts().length === 3 && toasts()[2].opacity === 1 })
            mouseMove(root, 10, 10)  // the pointer away from the toasts
            wait(50)
        }

        function cleanup() {
            dialog.close()
            while (toasts().length > 0)
                NotificationHub.dismissToast(toasts()[0].notification)
        }

        function test_screenshot_data() {
            return [
                { tag: "light", mode: 1, surface: "#ffffff", info: "#2c6d86", warning: "#7b5519" },
                { tag: "dark", mode: 2, surface: "#2b2f36", info: "#65aecf", warning: "#ab955f" },
            ]
        }

        function test_screenshot(data) {
            Theme.mode = data.mode
            showScene()
            waitForRendering(root)
            var image = grabImage(root.Window.window.contentItem)
            image.save(artifactDir + "/dialog-with-toasts-" + data.tag + ".png")

            // The dialog box, centred.
            var box = findChild(dialog.contentItem, "dialogBox")
            var p = box.mapToItem(null, box.width - 30, box.height / 2)
            expectPixel(image, p.x, p.y, data.surface, "dialog box")
            compare(Math.round(box.mapToItem(null, 0, 0).x), Math.round((root.width - 580) / 2))

            // The stripes in the severity colours, the toasts' surface beside them.
            var list = toasts()
            var colours = [data.info, data.warning, data.info]
            for (var i = 0; i < 3; ++i) {
                var frame = findChild(list[i], "toastFrame")
                var s = frame.mapToItem(null, 1, frame.height / 2)
                expectPixel(image, s.x, s.y, colours[i], "stripe " + i)
                expectPixel(image, s.x + 8, s.y, data.surface, "toast surface " + i)
            }
            // 16 px from the window's right and bottom edges, 8 px between toasts.
            var last = findChild(list[2], "toastFrame")
            var corner = last.mapToItem(null, last.width, last.height)
            compare(Math.round(corner.x), root.width - 16)
            compare(Math.round(corner.y), root.height - 16)
            var above = findChild(list[1], "toastFrame")
            compare(Math.round(last.mapToItem(null, 0, 0).y - above.mapToItem(null, 0, above.height).y), 8)
            expectPixel(image, corner.x - 8, corner.y - 8, data.surface, "inside the last toast")
            verify(!channelsClose(image.pixel(corner.x + 4, corner.y - 8), data.surface, 10), "right of the toast")
            verify(!channelsClose(image.pixel(corner.x - 8, corner.y + 6), data.surface, 10), "below the toast")
        }

        function test_copy_reaches_other_programs() {
            Theme.mode = 1
            showScene()
            var copy = findChild(toasts()[0], "toastCopy")
            mouseClick(copy)
            tryVerify(function() { return copy.copied })
            var text = tools.run("xclip", ["-o", "-selection", "clipboard"])
            compare(text, "Saved to Downloads\n" + toasts()[0].notification.createdText)
        }

        function test_dismissing_the_top_toast_keeps_the_dialogs_focus() {
            Theme.mode = 1
            showScene()
            var top = toasts()[2]
            mouseClick(findChild(top, "toastDismiss"))
            tryVerify(function() { return toasts().length === 2 })
            verify(dialog.opened)
            keyClick(Qt.Key_Escape)
            tryVerify(function() { return !dialog.visible })
        }
    }
}
