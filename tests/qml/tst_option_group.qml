import QtQuick
import QtTest
import Tavelo.Kit

Item {
    id: root
    width: 600
    height: 200

    TestCase {
        id: testCase
        name: "AppOptionGroup"
        when: windowShown

        Component {
            id: groupComponent
            AppOptionGroup {}
        }
        Component {
            id: optionComponent
            AppOption {}
        }
        SignalSpy {
            id: spy
            signalName: "activated"
        }

        function makeGroup(count, selected) {
            var options = []
            for (var i = 0; i < count; ++i)
                options.push(optionComponent.createObject(testCase, { value: i, label: "Option " + i }))
            var group = createTemporaryObject(groupComponent, root, { value: selected })
            group.options = options
            spy.clear()
            spy.target = group
            return group
        }

        function init() {
            Theme.mode = 1
        }

        function test_reselect_does_nothing_and_another_option_is_reported() {
            var group = makeGroup(3, 1)
            waitForRendering(group)
            mouseClick(findChild(group, "option1"))
            compare(spy.count, 0, "the selected option")
            mouseClick(findChild(group, "option2"))
            compare(spy.count, 1)
            compare(spy.signalArguments[0][0], 2)
        }

        function test_keyboard_activation() {
            var group = makeGroup(2, 0)
            var second = findChild(group, "option1")
            second.forceActiveFocus()
            keyClick(Qt.Key_Space)
            compare(spy.count, 1)
            compare(spy.signalArguments[0][0], 1)
        }

        function test_empty_list_shows_nothing() {
            var group = makeGroup(0, undefined)
            compare(group.implicitWidth, 0)
            compare(group.implicitHeight, 0)
            verify(!findChild(group, "segmentedFrame").visible)
            compare(findChild(group, "option0"), null)
        }

        function test_layout_by_option_count_data() {
            return [
                { tag: "4 options", count: 4, layout: AppOptionLayout.Auto, segmented: true },
                { tag: "5 options", count: 5, layout: AppOptionLayout.Auto, segmented: false },
                { tag: "5 forced segmented", count: 5, layout: AppOptionLayout.Segmented, segmented: true },
                { tag: "2 forced chips", count: 2, layout: AppOptionLayout.Chips, segmented: false },
            ]
        }

        function test_layout_by_option_count(data) {
            var group = makeGroup(data.count, 0)
            group.layout = data.layout
            compare(group.segmented, data.segmented)
            compare(findChild(group, "segmentedFrame").visible, data.segmented)
            verify(findChild(group, "option" + (data.count - 1)) !== null)
        }

        function test_selected_option_draws_in_the_primary_colour() {
            var group = makeGroup(3, 0)
            var background = findChild(findChild(group, "option0"), "optionBackground")
            verify(Qt.colorEqual(background.color, Theme.primaryColor))
            group.value = 2
            verify(Qt.colorEqual(background.color, "transparent"))
        }
    }
}
