import QtQuick
import QtTest
import Tavelo.Kit
import "../support/screen_tones.js" as Tones

// The update dialogs on a real X server in light and dark, kept as PNG files: check-dialog stages, the details of a
// release with notes, and the saved-file view of a ".deb".
Rectangle {
    id: root
    width: 900
    height: 760
    color: Theme.pageBackground

    Component {
        id: checkDialog
        UpdateCheckDialog {}
    }
    Component {
        id: detailsDialog
        UpdateDetailsDialog {}
    }

    Component {
        id: opener
        UpdateDialogs {}
    }

    TestCase {
        name: "UpdateDialogShots"
        when: windowShown

        function test_shots_data() {
            var shots = []
            var modes = [ { tag: "light", mode: 1 }, { tag: "dark", mode: 2 } ]
            var dialogs = [
                { name: "check-available", component: checkDialog, situation: "available" },
                { name: "check-critical", component: checkDialog, situation: "critical" },
                { name: "check-downloading", component: checkDialog, situation: "downloading" },
                { name: "check-skipped", component: checkDialog, situation: "skipped" },
                { name: "check-downloaded", component: checkDialog, situation: "savedDeb" },
                { name: "details-notes", component: detailsDialog, situation: "available" },
                { name: "details-saved-deb", component: detailsDialog, situation: "savedDeb" },
                { name: "download-linux-formats", component: null, situation: "available" },
            ]
            for (var m = 0; m < modes.length; ++m)
                for (var d = 0; d < dialogs.length; ++d)
                    shots.push({ tag: dialogs[d].name + "-" + modes[m].tag, mode: modes[m].mode,
                                 component: dialogs[d].component, situation: dialogs[d].situation })
            return shots
        }

        function test_shots(data) {
            Theme.mode = data.mode
            var dialog
            if (data.component) {
                dialog = createTemporaryObject(data.component, root,
                                               { presenter: updateDialogs.presenter(data.situation) })
                dialog.open()
            } else {
                var dialogs = createTemporaryObject(opener, root,
                                                    { presenter: updateDialogs.presenter(data.situation) })
                dialog = dialogs.showDownload()
            }
            tryVerify(function() { return dialog.opened })
            wait(150) // the dialog's open transition and a frame (a static scene renders no further frame to wait for)
            var image = grabImage(root.Window.window.contentItem)
            image.save(artifactDir + "/update-dialog-" + data.tag + ".png")
            // The dialog's surface in the theme's card tone (a point of its left padding, halfway down).
            compare(Tones.mismatch(image, root.Window.window.contentItem, dialog.parent, dialog.x + 6,
                                   dialog.y + dialog.height / 2, Tones.of(data.mode).card, "dialog surface"), "")
            dialog.close()
        }
    }
}
