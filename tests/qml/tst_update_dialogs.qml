import QtQuick
import QtTest
import Tavelo.Kit

// The update dialogs driven by their keys over a controller whose backend the test answers.
Item {
    id: root
    width: 900
    height: 760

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
        name: "UpdateDialogs"
        when: windowShown

        function openDialog(component, situation) {
            var dialog = createTemporaryObject(component, root, { presenter: updateDialogs.presenter(situation) })
            dialog.open()
            tryVerify(function() { return dialog.opened })
            return dialog
        }

        function test_check_dialog_follows_a_running_download() {
            var dialog = openDialog(checkDialog, "downloading")
            compare(findChild(dialog.contentItem, "update-dialog-title").text, "Downloading update…")
            verify(findChild(dialog.contentItem, "update-dialog-progress").visible)
            compare(findChild(dialog.contentItem, "update-dialog-percent").text, "40% complete")
            var cancel = findChild(dialog.contentItem, "update-dialog-cancel")
            verify(cancel !== null)
            mouseClick(cancel)
            compare(findChild(dialog.contentItem, "update-dialog-title").text, "Update available")
            verify(findChild(dialog.contentItem, "update-dialog-download") !== null)
        }

        function test_skipped_version_can_be_shown_again() {
            var dialog = openDialog(checkDialog, "skipped")
            compare(findChild(dialog.contentItem, "update-dialog-hint").text, "Version 2.0.0 is skipped.")
            var checksBefore = updateDialogs.checks
            mouseClick(findChild(dialog.contentItem, "update-dialog-unskip"))
            compare(updateDialogs.checks, checksBefore + 1)
            compare(findChild(dialog.contentItem, "update-dialog-hint").visible, false)
            verify(findChild(dialog.contentItem, "update-dialog-unskip") === null)
        }

        SignalSpy {
            id: downloadPageSpy
            signalName: "openDownloadPage"
        }

        function test_details_without_an_installer_for_this_machine() {
            // Through the opener, as the application has it: the button reaches the application's handler.
            var dialogs = createTemporaryObject(opener, root, { presenter: updateDialogs.presenter("otherPlatforms") })
            downloadPageSpy.clear()
            downloadPageSpy.target = dialogs
            var dialog = dialogs.showDetails()
            tryVerify(function() { return dialog.opened })
            verify(findChild(dialog.contentItem, "update-dialog-no-installer").visible)
            verify(!findChild(dialog.contentItem, "update-details-download-section").visible)
            mouseClick(findChild(dialog.contentItem, "update-dialog-open-download-page"))
            compare(downloadPageSpy.count, 1, "the download page asked for")
        }

        function test_skip_only_where_it_can_be_skipped_data() {
            return [
                { tag: "available", situation: "available", skip: true },
                { tag: "critical", situation: "critical", skip: false },
                { tag: "downloading", situation: "downloading", skip: false },
                { tag: "downloaded", situation: "savedDeb", skip: false },
            ]
        }

        function test_skip_only_where_it_can_be_skipped(data) {
            var dialog = openDialog(detailsDialog, data.situation)
            compare(findChild(dialog, "update-dialog-skip").visible, data.skip)
        }

        function test_saved_deb_shows_the_command_and_copies_it() {
            var dialog = openDialog(detailsDialog, "savedDeb")
            var command = findChild(dialog.contentItem, "update-saved-command")
            verify(command.text.indexOf("tavelo_2.0.0_amd64.deb") >= 0, command.text)
            verify(findChild(dialog.contentItem, "update-saved-command-box").visible)
            compare(findChild(dialog.contentItem, "update-saved-instruction").text, "Run this command in a terminal:")
            var copy = findChild(dialog.contentItem, "update-saved-copy")
            compare(copy.text, "Copy")
            copy.clicked() // the box may lie below the dialog's scrolled view

            compare(copy.text, "Copied")
        }

        function test_saved_pkg_has_no_command_box() {
            var dialog = openDialog(detailsDialog, "savedPkg")
            verify(!findChild(dialog.contentItem, "update-saved-command-box").visible)
        }

        function test_a_file_link_in_the_notes_opens_nothing() {
            var dialog = openDialog(detailsDialog, "available")
            var notes = findChild(dialog.contentItem, "update-details-notes")
            verify(notes.text.indexOf("Faster transfers") >= 0)
            updateDialogs.openedUrls = []
            notes.linkActivated("file:///etc/passwd")
            compare(updateDialogs.openedUrls, [])
            notes.linkActivated("https://tavelo.test/notes")
            compare(updateDialogs.openedUrls, ["https://tavelo.test/notes"])
        }
    
        function test_check_opens_with_a_user_started_check() {
            var dialogs = createTemporaryObject(opener, root, { presenter: updateDialogs.presenter("available") })
            var checksBefore = updateDialogs.checks
            var dialog = dialogs.showCheck()
            compare(updateDialogs.checks, checksBefore + 1)
            tryVerify(function() { return dialog.opened })
            compare(findChild(dialog.contentItem, "update-dialog-message").text, "Checking for updates...")
            updateDialogs.answerCheck()
            compare(findChild(dialog.contentItem, "update-dialog-title").text, "Up to date")
            mouseClick(findChild(dialog.contentItem, "update-dialog-close"))
            tryVerify(function() { return !dialog.visible })
        }

        function test_download_dialog_picks_format_and_folder_then_starts() {
            var dialogs = createTemporaryObject(opener, root, { presenter: updateDialogs.presenter("available") })
            var dialog = dialogs.showDownload()
            tryVerify(function() { return dialog.opened })
            compare(dialog.title, "Download version 2.0.0")
            var start = findChild(dialog, "update-download-start")
            tryVerify(function() { return findChild(dialog.contentItem, "update-download-row-linux_rpm") !== null })
            verify(findChild(dialog.contentItem, "update-download-row-linux_deb") !== null)
            verify(findChild(dialog.contentItem, "update-download-row-linux_appimage") !== null)
            compare(findChild(dialog.contentItem, "update-download-folder").text, "/home/me/Downloads")
            var rpm = findChild(dialog.contentItem, "update-download-row-linux_rpm")
            tryVerify(function() { return rpm.y > 0 }) // laid out below the first row
            mouseClick(rpm)
            compare(dialog.session.selectedKeyText, "linux_rpm")
            mouseClick(findChild(dialog.contentItem, "update-download-choose-folder"))
            tryCompare(findChild(dialog.contentItem, "update-download-folder"), "text", "/home/me/Apps")
            verify(start.enabled)
            mouseClick(start)
            tryVerify(function() { return !dialog.visible })
            compare(dialogs.presenter.check.title, "Downloading update…")
        }
    }
}
