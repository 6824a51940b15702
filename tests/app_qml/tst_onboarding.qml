import QtQuick
import QtQuick.Controls
import QtTest
import Tavelo.Kit
import Tavelo.App
import Tavelo.Onboarding

TestCase {
    id: testCase
    name: "Onboarding"
    when: windowShown
    visible: true
    width: 1000
    height: 760

    Component {
        id: pageComponent
        OnboardingPage { width: 1000; height: 760 }
    }

    function child(parent, name) {
        tryVerify(() => findChild(parent, name) !== null, 3000, name)
        return findChild(parent, name)
    }

    function goTo(page, index) {
        while (page.index < index) {
            const before = page.index
            page.nextPage()
            tryCompare(page, "index", before + 1)
        }
        settled(page)
    }

    // The step's page has slid fully into view (the move's end), before its controls are clicked.
    function settled(page) {
        const pages = page.pages
        tryVerify(() => !pages.moving && !pages.flicking && pages.currentItem
                  && Math.abs(pages.contentX - pages.currentItem.x) < 0.5, 3000, "page " + page.index + " in view")
    }

    function typeText(field, text) {
        field.forceActiveFocus()
        field.selectAll()
        for (const c of text)
            keyClick(c)
    }

    function init() {
        fixture.resetOnboarding(false)
        Providers.settings.setLanguage("en")
        Providers.settings.setThemeMode(1)
        Providers.settings.setDeviceName("Studio")
        fixture.clearServiceCalls()
    }

    function test_bottom_bar_per_step() {
        const page = createTemporaryObject(pageComponent, testCase)
        const back = child(page, "onboarding-back")
        const next = child(page, "onboarding-next")
        const skip = child(page, "onboarding-skip")
        for (let i = 0; i < 5; ++i) {
            goTo(page, i)
            compare(back.visible, i >= 1, "back on " + i)
            compare(next.visible, i <= 3, "next on " + i)
            compare(skip.enabled, i !== 4, "skip active on " + i)
            compare(child(page, "onboarding-step-" + i).width, 24, "the current pill on " + i)
        }
        tryCompare(skip, "opacity", 0)
    }

    function test_back_on_network_returns_to_welcome() {
        const page = createTemporaryObject(pageComponent, testCase)
        goTo(page, 1)
        mouseClick(child(page, "onboarding-back"))
        tryCompare(page, "index", 0)
        verify(!child(page, "onboarding-back").visible)
    }

    function test_name_commit_by_enter_next_and_a_press_on_the_bottom_bar() {
        const page = createTemporaryObject(pageComponent, testCase)
        goTo(page, 3)
        const field = child(page, "onboarding-device-name")
        compare(field.text, "Studio", "seeded from the stored name")

        typeText(field, "By Enter")
        keyClick(Qt.Key_Return)
        compare(Providers.settings.deviceName, "By Enter")

        typeText(field, "By Next")
        mouseClick(child(page, "onboardingPreferencesNext"))
        compare(Providers.settings.deviceName, "By Next")
        tryCompare(page, "index", 4)
        compare(child(page, "recapName").value, "By Next")

        page.prevPage()
        tryCompare(page, "index", 3)
        settled(page)
        typeText(field, "By Back")
        verify(field.activeFocus)
        mouseClick(child(page, "onboarding-back"))
        compare(Providers.settings.deviceName, "By Back", "committed before Back acts")
        verify(!field.activeFocus)
        tryCompare(page, "index", 2)
        // The step's Next commits twice: the press outside the field, then the button itself.
        compare(fixture.serviceCalls(), ["updateDeviceName By Enter", "updateDeviceName By Next",
                                         "updateDeviceName By Next", "updateDeviceName By Back"])
    }

    function test_blank_name_is_never_stored() {
        const page = createTemporaryObject(pageComponent, testCase)
        goTo(page, 3)
        const field = child(page, "onboarding-device-name")
        typeText(field, "   ")
        keyClick(Qt.Key_Return)
        mouseClick(child(page, "onboardingPreferencesNext"))
        compare(Providers.settings.deviceName, "Studio")
        compare(fixture.serviceCalls(), [])
    }

    function test_name_changed_elsewhere_does_not_overwrite_the_field() {
        const page = createTemporaryObject(pageComponent, testCase)
        goTo(page, 3)
        const field = child(page, "onboarding-device-name")
        typeText(field, "Typed here")
        Providers.settings.setDeviceName("Changed elsewhere")
        compare(field.text, "Typed here")
    }

    function test_replay_starts_on_welcome_with_the_current_settings() {
        Providers.settings.setLanguage("de")
        Providers.settings.setThemeMode(2)
        const page = createTemporaryObject(pageComponent, testCase)
        compare(page.index, 0)
        compare(child(page, "onboardingLanguages").value, "de")
        compare(child(page, "onboarding-next").text.indexOf(Providers.texts.commonNext), 0)
        goTo(page, 2)
        verify(child(page, "onboardingTheme2").selected)
        verify(!child(page, "onboardingTheme1").selected)
    }

    function test_skip_completes_and_leaves() {
        const page = createTemporaryObject(pageComponent, testCase)
        Providers.router.go("/onboarding")
        mouseClick(child(page, "onboarding-skip"))
        verify(Providers.onboarding.completed)
        compare(Providers.router.location, "/")
        compare(Providers.settings.deviceName, "Studio", "settings as they were")
    }
}
