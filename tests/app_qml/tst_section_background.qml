import QtQuick
import QtTest
import Tavelo.App

// The drifting artwork behind a section: one drift across section changes, and none under reduced motion.
TestCase {
    id: testCase
    name: "SectionBackground"
    when: windowShown
    visible: true
    width: 800
    height: 600

    Component {
        id: sectionComponent
        SectionTheme { width: 800; height: 600 }
    }

    function cleanup() {
        fixture.setReducedMotion(false)
    }

    function test_a_section_change_keeps_the_drift() {
        const section = createTemporaryObject(sectionComponent, testCase, {section: 1})
        const background = section.background
        const drift = background.drift
        tryVerify(() => drift.running, 3000, "the drift runs while the window is shown")
        tryVerify(() => drift.value > 0.01, 3000, "the drift moves")
        const before = drift.value
        section.section = 2
        compare(background.drift, drift, "the same controller")
        verify(drift.running)
        verify(drift.value >= before, "not restarted: " + drift.value + " < " + before)
        compare(background.layerCount, 2, "the explorer's artwork fades out under the transfers'")
        tryCompare(background, "layerCount", 1, 3000)
        verify(drift.value >= before)
    }

    function test_reduced_motion_never_runs_the_drift() {
        fixture.setReducedMotion(true)
        const section = createTemporaryObject(sectionComponent, testCase, {section: 1})
        const drift = section.background.drift
        // Every start and stop with the pose it left from: the start that motion allowed (a later event) must be
        // the first, from the first pose.
        const changes = []
        const record = () => changes.push([drift.running, drift.value])
        drift.runningChanged.connect(record)
        waitForRendering(section)
        verify(!section.background.motionAllowed)
        verify(!drift.running)
        compare(drift.value, 0, "the first pose")

        fixture.setReducedMotion(false)
        tryVerify(() => drift.running, 3000, "runs when the desktop allows motion again")
        drift.runningChanged.disconnect(record)
        compare(changes, [[true, 0]], "the drift never ran under reduced motion")
        tryVerify(() => drift.value > 0, 3000)
        fixture.setReducedMotion(true)
        verify(!drift.running)
        const stoppedAt = drift.value
        wait(100)
        compare(drift.value, stoppedAt, "stands still where it stopped")
    }
}
