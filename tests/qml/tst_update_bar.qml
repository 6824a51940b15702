import QtQuick
import QtTest
import Tavelo.Kit

// The update bar: each button, found by its key, runs its action; without a prompt the bar takes no space.
Item {
    id: root
    width: 960
    height: 160

    property var ran: []

    UpdateBar {
        id: bar
        width: parent.width
    }
    Connections {
        target: bar
        function onDownload() { root.ran.push("download") }
        function onDetails() { root.ran.push("details") }
        function onLater() { root.ran.push("later") }
        function onCancel() { root.ran.push("cancel") }
        function onShowInFolder() { root.ran.push("showInFolder") }
        function onRetry() { root.ran.push("retry") }
        function onOpenDownloadPage() { root.ran.push("openDownloadPage") }
    }

    TestCase {
        name: "UpdateBar"
        when: windowShown

        function test_buttons_data() {
            return [
                { tag: "available", kind: "available", installer: true, title: "Update available",
                  keys: ["update-bar-download", "update-bar-details", "update-bar-later"],
                  actions: ["download", "details", "later"] },
                { tag: "available without installer", kind: "available", installer: false, title: "Update available",
                  keys: ["update-bar-open-download-page", "update-bar-details", "update-bar-later"],
                  actions: ["openDownloadPage", "details", "later"] },
                { tag: "critical", kind: "critical", installer: true, title: "Critical update available",
                  keys: ["update-bar-download", "update-bar-details"], actions: ["download", "details"] },
                { tag: "downloading", kind: "downloading", installer: true, title: "Downloading update…",
                  keys: ["update-bar-cancel"], actions: ["cancel"] },
                { tag: "downloaded", kind: "downloaded", installer: true, title: "Update saved",
                  keys: ["update-bar-show-in-folder", "update-bar-details", "update-bar-later"],
                  actions: ["showInFolder", "details", "later"] },
                { tag: "failed", kind: "failed", installer: true, title: "Update failed",
                  keys: ["update-bar-retry", "update-bar-details"], actions: ["retry", "details"] },
                { tag: "failed without installer", kind: "failed", installer: false, title: "Update failed",
                  keys: ["update-bar-open-download-page", "update-bar-details"],
                  actions: ["openDownloadPage", "details"] },
            ]
        }

        function test_buttons(data) {
            bar.model = updateModels.bar(data.kind, data.installer)
            waitForRendering(bar)
            verify(bar.visible)
            verify(bar.height > 0)
            compare(bar.Accessible.name, data.title)
            compare(findChild(bar, "update-bar-title").text, data.title)
            for (var i = 0; i < data.keys.length; ++i) {
                var button = findChild(bar, data.keys[i])
                verify(button !== null, data.keys[i])
                verify(button.visible)
                root.ran = []
                mouseClick(button)
                compare(root.ran, [data.actions[i]], data.keys[i])
            }
            var others = ["update-bar-download", "update-bar-details", "update-bar-later", "update-bar-cancel",
                          "update-bar-show-in-folder", "update-bar-retry", "update-bar-open-download-page"]
            for (var j = 0; j < others.length; ++j) {
                if (data.keys.indexOf(others[j]) < 0)
                    compare(findChild(bar, others[j]), null, others[j])
            }
            compare(findChild(bar, "update-bar-progress").visible, data.kind === "downloading")
        }

        function test_none_takes_no_space() {
            bar.model = updateModels.bar("available", true)
            verify(bar.height > 0)
            bar.model = updateModels.bar("none", true)
            compare(bar.height, 0)
            verify(!bar.visible)
            compare(bar.Accessible.name, "")
        }

        function test_message_keeps_two_lines() {
            bar.width = 420
            bar.model = updateModels.bar("downloaded", true)
            waitForRendering(bar)
            var message = findChild(bar, "update-bar-message")
            verify(message.lineCount <= 2)
            verify(message.truncated)
            bar.width = root.width
        }
    }
}
