import QtQuick
import QtQuick.Controls
import QtTest
import Tavelo.Kit

Item {
    id: root
    width: 800
    height: 600

    TvNotificationHost {
        id: host
        anchors.fill: parent
        history: false

        TextField {
            id: pageField
            objectName: "pageField"
            width: 200
        }
    }

    Popup {
        id: modal
        modal: true
        focus: true
        closePolicy: Popup.NoAutoClose
        anchors.centerIn: Overlay.overlay
        width: 700
        height: 500
        property int escapes: 0
        contentItem: FocusScope {
            focus: true
            Keys.onEscapePressed: modal.escapes++
            TextField {
                id: dialogField
                focus: true
                width: 200
            }
        }
    }

    TestCase {
        id: testCase
        name: "Toasts"
        when: windowShown

        function cleanup() {
            modal.close()
            while (findToasts().length > 0)
                NotificationHub.dismissToast(findToasts()[0].notification)
        }

        function findToasts() {
            var result = []
            var column = host.toastLayer.contentItem
            for (var i = 0; i < column.children.length; ++i)
                if (column.children[i].notification !== undefined && column.children[i].notification !== null)
                    result.push(column.children[i])
            return result
        }

        function test_history_off_from_the_host() {
            compare(NotificationHub.keepHistory, false)
            host.history = true
            compare(NotificationHub.keepHistory, true)
            host.history = false
        }

        function test_toasts_above_a_modal_popup_take_clicks_but_not_the_focus() {
            modal.open()
            tryVerify(function() { return modal.opened }, 3000, "opened")
            tryVerify(function() { return dialogField.activeFocus })
            AppNotification.info("first")
            AppNotification.warning("second", "with a description")
            AppNotification.loading("third")
            tryVerify(function() { return findToasts().length === 3 })
            var top = findToasts()[2]
            waitForRendering(top)
            var dismiss = findChild(top, "toastDismiss")
            mouseClick(dismiss)
            tryVerify(function() { return findToasts().length === 2 })
            verify(dialogField.activeFocus, "the dialog keeps the focus")
            keyClick(Qt.Key_Escape)
            compare(modal.escapes, 1)
        }
    }
}
