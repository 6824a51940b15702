import QtQuick
import QtTest
import Tavelo.Kit
import Tavelo.App

TestCase {
    id: testCase
    name: "FileBreadcrumbBar"
    when: windowShown
    visible: true
    width: 420
    height: 80

    Component {
        id: barComponent
        FileBreadcrumbBar {
            property var visited: []
            property int ups: 0
            width: 420
            onNavigate: (path) => visited.push(path)
            onUp: ups += 1
        }
    }

    function test_root_colour_follows_the_segments() {
        const bar = createTemporaryObject(barComponent, testCase, {rootPath: "/", segments: []})
        const glyph = findChild(bar, "rootGlyph")
        compare(glyph.color, Theme.textPrimary, "the root is the current folder")
        bar.segments = FilePaths.breadcrumbSegments("/home", "/")
        compare(glyph.color, Theme.textSecondary)
        compare(String(Theme.textSecondary), "#5c6370")
        mouseClick(findChild(bar, "rootButton"))
        compare(bar.visited, ["/"])
    }

    function test_long_trail_shows_its_end() {
        const path = "/home/someone/projects/tavelo/transfer/a very long folder name/deeper still/deepest"
        const bar = createTemporaryObject(barComponent, testCase,
                                          {rootPath: "/", segments: FilePaths.breadcrumbSegments(path, "/"),
                                           canGoUp: true})
        const trail = findChild(bar, "trail")
        tryVerify(() => trail.contentWidth > trail.width, 2000, "the trail overflows")
        tryCompare(trail, "contentX", trail.contentWidth - trail.width)
        const last = findChild(bar, "segment7")
        verify(last !== null)
        const lastLabel = findChild(last, "segmentLabel")
        compare(lastLabel.text, "deepest")
        compare(lastLabel.font.weight, Font.DemiBold)
        compare(findChild(findChild(bar, "segment6"), "segmentLabel").font.weight, Font.Normal)
        mouseClick(last)
        compare(bar.visited, [path])
        mouseClick(findChild(bar, "upButton"))
        compare(bar.ups, 1)
    }

    function test_up_disabled_does_nothing() {
        const bar = createTemporaryObject(barComponent, testCase, {rootPath: "/", segments: [], canGoUp: false})
        const up = findChild(bar, "upButton")
        verify(!up.enabled)
        mouseClick(up)
        compare(bar.ups, 0)
    }
}
