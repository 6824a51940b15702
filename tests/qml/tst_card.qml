import QtQuick
import QtTest
import Tavelo.Kit

Item {
    id: root
    width: 400
    height: 300

    TestCase {
        id: testCase
        name: "AppCard"
        when: windowShown

        Component {
            id: cardComponent
            AppCard {
                width: 200
                height: 100
            }
        }

        function init() {
            Theme.mode = 1
        }

        function test_selected_card_shows_only_the_accent_border_data() {
            return [
                { tag: "selected", selected: true, outlined: false, width: 1.5, accent: true },
                { tag: "selected and outlined", selected: true, outlined: true, width: 1.5, accent: true },
                { tag: "outlined", selected: false, outlined: true, width: 1, accent: false },
                { tag: "plain", selected: false, outlined: false, width: 0, accent: false },
            ]
        }

        function test_selected_card_shows_only_the_accent_border(data) {
            var card = createTemporaryObject(cardComponent, root, { selected: data.selected, outlined: data.outlined })
            var border = findChild(card, "cardBorder")
            compare(border.border.width, data.width)
            if (data.accent)
                verify(Qt.colorEqual(border.border.color, Theme.primaryColor))
            else if (data.outlined)
                verify(Qt.colorEqual(border.border.color, Theme.borderColor))
        }

        function test_tap_action_brings_hover_feedback_and_the_click_cursor() {
            var plain = createTemporaryObject(cardComponent, root)
            compare(findChild(plain, "cardHover"), null, "no tap action: a plain box")

            var card = createTemporaryObject(cardComponent, root, { tappable: true })
            var spy = createTemporaryObject(signalSpy, testCase, { target: card, signalName: "tapped" })
            var hover = findChild(card, "cardHover")
            verify(hover !== null)
            compare(hover.cursorShape, Qt.PointingHandCursor)
            mouseMove(card, 20, 20)
            tryVerify(function() { return hover.hovered })
            verify(Qt.colorEqual(hover.color, Theme.hoverOverlay))
            mouseClick(card, 20, 20)
            compare(spy.count, 1)
        }

        function test_quiet_card_uses_the_page_background() {
            var card = createTemporaryObject(cardComponent, root,
                                             { emphasis: AppCardEmphasis.Quiet, surface: AppCardSurface.Chrome })
            verify(Qt.colorEqual(card.color, Theme.pageBackground))
        }

        function test_colours_follow_the_theme_mode() {
            var card = createTemporaryObject(cardComponent, root)
            verify(Qt.colorEqual(card.color, "#ffffff"))
            Theme.mode = 2
            verify(Qt.colorEqual(card.color, "#2b2f36"))
        }

        Component {
            id: signalSpy
            SignalSpy {}
        }
    }
}
