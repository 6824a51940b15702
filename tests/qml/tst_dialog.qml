import QtQuick
import QtQuick.Controls
import QtTest
import Tavelo.Kit

Item {
    id: root
    width: 1000
    height: 800

    property int closes: 0

    TvDialog {
        id: dialog
        title: "Download"
        icon: "\u2B07"
        initialWidth: 580
        initialHeight: 460
        minimumWidth: 420
        minimumHeight: 320
        resizable: true
        onCloseRequested: root.closes++
        Text { text: "body" }
    }
    TvDialog {
        id: withActions
        title: "Check"
        actions: [
            Button { objectName: "cancel"; text: "Cancel" },
            Button { objectName: "ok"; text: "OK"; highlighted: true }
        ]
        onCloseRequested: close()
    }

    Component {
        id: titleBarComponent
        CustomTitleBar { width: 400; title: "Tavelo"; drawn: true }
    }
    Component {
        id: framedTitleBarComponent
        CustomTitleBar { width: 400; title: "Tavelo" }
    }

    // Answers only when the test says so, possibly after the bar is gone.
    QtObject {
        id: fakeOps
        property var pending: []
        property int moves: 0
        function isMaximized(window, done) { pending.push(function() { done(true) }) }
        function setMaximized(window, maximized, done) { pending.push(function(ok) { done(ok) }) }
        function startMove(window) { moves++; return true }
        function answer(ok) { var p = pending; pending = []; for (var i = 0; i < p.length; ++i) p[i](ok) }
    }

    TestCase {
        name: "TvDialog"
        when: windowShown

        function cleanup() {
            dialog.close()
            withActions.close()
            root.closes = 0
        }

        function test_escape_asks_to_close_and_the_frame_stays_open() {
            dialog.open()
            tryVerify(function() { return dialog.opened })
            keyClick(Qt.Key_Escape)
            compare(root.closes, 1)
            verify(dialog.visible, "the frame never closes itself")
            keyClick(Qt.Key_Escape, Qt.ShiftModifier)
            compare(root.closes, 1, "not with a modifier")
            keyPress(Qt.Key_Escape)
            keyPress(Qt.Key_Escape, Qt.NoModifier, -1)  // an auto-repeat of the held key
            keyRelease(Qt.Key_Escape)
            compare(root.closes, 3)
            mouseClick(findChild(dialog.contentItem, "dialogClose"))
            compare(root.closes, 4)
        }

        function test_action_bar_only_with_actions() {
            dialog.open()
            withActions.open()
            tryVerify(function() { return withActions.opened })
            verify(!findChild(dialog.contentItem, "dialogActionBar").visible)
            verify(findChild(withActions.contentItem, "dialogActionBar").visible)
            var ok = findChild(withActions.contentItem, "ok")
            var cancel = findChild(withActions.contentItem, "cancel")
            verify(ok.x > cancel.x, "in the given order, aligned to the end")
        }

        function test_right_handle_drag_grows_both_edges_and_stops_at_the_minimum() {
            dialog.open()
            tryVerify(function() { return dialog.opened })
            compare(dialog.width, 580)
            var handle = findChild(dialog.contentItem, "dialogHandle0")
            mousePress(handle, 3, handle.height / 2)
            mouseMove(handle, 23, handle.height / 2)
            mouseRelease(handle, 23, handle.height / 2)
            compare(dialog.width, 600)
            compare(dialog.x, (root.width - 600) / 2, "centred")
            handle = findChild(dialog.contentItem, "dialogHandle0")
            var start = handle.mapToItem(root, 3, handle.height / 2)
            mousePress(root, start.x, start.y)
            mouseMove(root, start.x - 400, start.y)
            compare(dialog.width, 420)
            mouseMove(root, start.x - 390, start.y)
            mouseRelease(root, start.x - 390, start.y)
            compare(dialog.width, 430, "grows again at once")
        }

        function test_title_bar_keeps_no_answer_that_arrives_after_it_is_gone() {
            var bar = createTemporaryObject(titleBarComponent, root, { windowOps: fakeOps })
            fakeOps.answer()
            compare(bar.maximized, true)
            mouseDoubleClickSequence(bar, 200, 16)
            compare(bar.maximized, true, "only once the window manager answered")
            fakeOps.answer(false)
            compare(bar.maximized, true, "a failure leaves the flag")
            mouseDoubleClickSequence(bar, 200, 16)
            fakeOps.answer(true)
            compare(bar.maximized, false)

            mouseDoubleClickSequence(bar, 200, 16)
            bar.destroy()
            wait(0)
            fakeOps.answer(true)  // the bar is gone: nothing happens, nothing throws
            var again = createTemporaryObject(titleBarComponent, root, { windowOps: fakeOps })
            again.destroy()
            wait(0)
            fakeOps.answer()
        }

        function test_title_bar_is_not_drawn_under_the_desktops_frame() {
            var bar = createTemporaryObject(framedTitleBarComponent, root, { windowOps: fakeOps })
            fakeOps.answer()
            verify(!bar.shown, "the test window has the desktop's frame")
            verify(!bar.visible)
            compare(bar.height, 0)
        }

        function test_title_bar_drag_moves_the_window() {
            var bar = createTemporaryObject(titleBarComponent, root, { windowOps: fakeOps })
            fakeOps.answer()
            fakeOps.moves = 0
            mousePress(bar, 100, 16)
            mouseMove(bar, 160, 20)
            mouseRelease(bar, 160, 20)
            compare(fakeOps.moves, 1)
        }
    }
}
