import QtQuick
import QtTest
import Tavelo.App

// The drifting artwork behind a section: one drift across section changes, none under reduced motion, and body text
// readable over every section's artwork.
TestCase {
    id: testCase
    name: "SectionBackground"
    when: windowShown
    visible: true
    width: 800
    height: 700

    Component {
        id: sectionComponent
        SectionTheme { width: 800; height: 600 }
    }

    // The page of a 1000 x 700 window, in the canvas colour.
    Component {
        id: canvasComponent
        Rectangle { width: 763; height: 662; color: Providers.tones.canvasTone }
    }

    function cleanup() {
        fixture.setReducedMotion(false)
        Providers.settings.setThemeMode(1)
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

    function test_body_text_keeps_its_contrast_over_the_artwork_data() {
        const names = ["deviceRing", "explorer", "transfers", "sharing", "clipboard", "settings"]
        const rows = []
        for (const dark of [false, true])
            for (let section = 0; section < names.length; ++section)
                rows.push({tag: names[section] + (dark ? "-dark" : "-light"), section: section, dark: dark})
        return rows
    }

    // Text can sit anywhere on a page (the lists run across its whole width), so every pixel of the page counts:
    // the primary and the secondary text colour keep 4.5:1 over it, in the first pose and in two others.
    function test_body_text_keeps_its_contrast_over_the_artwork(data) {
        fixture.setReducedMotion(true)
        Providers.settings.setThemeMode(data.dark ? 2 : 1)
        const theme = Providers.sectionTheme(data.section)
        tryCompare(theme, "isDark", data.dark)
        const page = createTemporaryObject(canvasComponent, testCase)
        const background = fixture.sourceTreeBackground(page, data.section, theme.primaryColor, Providers.motion)
        tryVerify(() => background.hasArtwork, 5000, "the artwork is rastered")
        const poses = []
        for (const drift of [0, 0.37, 0.71]) {
            background.drift.seek(drift)
            waitForRendering(page)
            const shot = drift === 0 ? "background-contrast-" + data.tag + ".png" : ""
            const worst = fixture.lowestContrast(page, [theme.textPrimary, theme.textSecondary],
                                                 Providers.tones.canvasTone, shot)
            verify(worst.tinted > 1000, "the artwork shows at drift " + drift + " (" + worst.tinted + " pixels)")
            verify(worst.ratio >= 4.5, "text " + worst.text + " over " + worst.under + " at " + worst.x + ","
                   + worst.y + ", drift " + drift + ": " + worst.ratio.toFixed(2) + ":1")
            verify(poses.indexOf(worst.digest) < 0, "the layers moved for drift " + drift)
            poses.push(worst.digest)
        }
    }
}
