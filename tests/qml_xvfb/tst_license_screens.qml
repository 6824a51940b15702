import QtQuick
import QtQuick.Controls
import QtTest
import Tavelo.Kit
import "../support/screen_tones.js" as Tones

// On a real X server: the licence viewer with the committed licence file (wide with a package selected, and
// narrow), and the related-products page on the fixture catalog, in light and dark, checked against the theme's
// tones; screenshots kept as artifacts.
Rectangle {
    id: root
    width: 1000
    height: 700
    color: Theme.pageBackground

    Component {
        id: viewerComponent
        TaveloLicenseViewer {
            height: root.height
            appName: "Tavelo Transfer"
        }
    }

    Component {
        id: familyComponent
        TaveloFamilyPage {
            width: root.width
            height: root.height
            productKey: "TAVELO_TRANSFER"
            labels: TaveloFamily.labels([
                "More from Tavelo", "Made by the same team", "Apps that work well together, on every device you use.",
                "Back", "Desktop", "Mobile", "IDE", "Install", "Learn more", "Get on the store", "Open marketplace",
                "Coming soon", "Editor plug-ins", "Send files to your devices without leaving your editor.",
                "More from Tavelo", "Other apps by the maker"])
        }
    }

    TestCase {
        name: "LicenseScreens"
        when: windowShown

        function test_viewer_with_the_real_file_data() {
            return [
                { tag: "wide-light", mode: 1, width: 1000, select: "openssl" },
                { tag: "wide-dark", mode: 2, width: 1000, select: "qt6-base" },
                { tag: "narrow-light", mode: 1, width: 480, select: "" },
                { tag: "narrow-dark-detail", mode: 2, width: 480, select: "icu" },
            ]
        }

        function test_viewer_with_the_real_file(data) {
            Theme.mode = data.mode
            tools.useLicenses("real")
            var viewer = createTemporaryObject(viewerComponent, root, { width: data.width })
            tryVerify(function() { return !viewer.viewer.loading }, 10000)
            verify(viewer.viewer.totalCount >= 11)
            if (data.select !== "") {
                viewer.viewer.selected = data.select
                tryVerify(function() { return findChild(viewer, "detailName") !== null })
                compare(findChild(viewer, "detailName").text, data.select)
            }
            waitForRendering(viewer)
            var image = grabImage(viewer)
            image.save(artifactDir + "/license-viewer-" + data.tag + ".png")
            // The theme's tones: the title bar's chrome, and under it the list pane's surface (or, narrow with a
            // package open, the detail's header in the chrome).
            var tones = Tones.of(data.mode)
            var bar = findChild(viewer, "licenseTitleBar")
            compare(Tones.mismatch(image, viewer, bar, bar.width - 4, 4, tones.chrome, "title bar"), "")
            var header = findChild(viewer, "narrowHeader")
            if (data.width < 600 && data.select !== "")
                compare(Tones.mismatch(image, viewer, header, header.width - 4, 4, tones.chrome, "detail header"), "")
            else
                compare(Tones.mismatch(image, viewer, bar, 4, bar.height + 4, tones.card, "list pane"), "")
        }

        function test_family_page_data() {
            return [{ tag: "light", mode: 1 }, { tag: "dark", mode: 2 }]
        }

        function test_family_page(data) {
            Theme.mode = data.mode
            var page = createTemporaryObject(familyComponent, root)
            waitForRendering(page)
            var image = grabImage(page)
            image.save(artifactDir + "/family-page-" + data.tag + ".png")
            verify(findChild(page, "desktopSection").visible)
            var tones = Tones.of(data.mode)
            compare(Tones.mismatch(image, page, page, page.width - 4, page.height - 4, tones.page, "page"), "")
            var header = findChild(page, "familyHeader")
            compare(Tones.mismatch(image, page, header, header.width - 4, header.height - 4, tones.chrome, "header"), "")
        }
    }
}
