import QtQuick
import QtQuick.Controls
import QtTest
import Tavelo.Kit

Item {
    id: root
    width: 600
    height: 400

    StandardEditMenuBar {
        id: menuBar
        anchors.fill: parent
        applicationName: "Tavelo Transfer"
        labels: StandardEditMenuLabels { paste: "Einfügen" }

        Column {
            spacing: 10
            TextField {
                id: field
                width: 300
                text: "hello world"
            }
            Button {
                id: button
                text: "Button"
            }
            SelectableText {
                id: readOnlyText
                width: 300
                text: "read only words"
            }
        }
    }

    TestCase {
        name: "StandardEditMenuBar"
        when: windowShown

        function init() {
            Clipboard.setText("before")
            field.text = "hello world"
        }

        function test_ctrl_c_copies_the_fields_selection_and_nothing_on_a_button() {
            field.forceActiveFocus()
            field.select(0, 5)
            keyClick(Qt.Key_C, Qt.ControlModifier)
            compare(Clipboard.text(), "hello")

            Clipboard.setText("before")
            button.forceActiveFocus()
            keyClick(Qt.Key_C, Qt.ControlModifier)
            keyClick(Qt.Key_A, Qt.ControlModifier)
            compare(Clipboard.text(), "before")
            compare(field.selectedText, "", "no select all reached the field")
            compare(field.text, "hello world")
        }

        function test_read_only_text_takes_select_all_and_copy_but_not_cut() {
            readOnlyText.forceActiveFocus()
            keyClick(Qt.Key_A, Qt.ControlModifier)
            compare(readOnlyText.selectedText, "read only words")
            verify(!EditMenu.send(readOnlyText, EditMenu.Cut))
            verify(!EditMenu.send(readOnlyText, EditMenu.Paste))
            verify(EditMenu.send(readOnlyText, EditMenu.Copy))
            compare(Clipboard.text(), "read only words")
            compare(readOnlyText.text, "read only words")
        }

        function test_right_click_paste_uses_the_labels() {
            Clipboard.setText("pasted ")
            field.forceActiveFocus()
            field.cursorPosition = 0
            mouseClick(field, 150, field.height / 2, Qt.RightButton)
            var menu = findChild(field, "editMenu")
            tryVerify(function() { return menu.opened })
            var paste = findChild(field, "editMenuPaste")
            compare(paste.text, "Einfügen")
            mouseClick(paste)
            tryVerify(function() { return !menu.visible })
            verify(field.text.indexOf("pasted ") >= 0, field.text)
        }
    }
}
