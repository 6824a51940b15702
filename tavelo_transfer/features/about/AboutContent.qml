import QtQuick
import QtQuick.Controls
import Tavelo.About
import Tavelo.App
import Tavelo.AppUpdate
import Tavelo.Kit as Kit
import Tavelo.Legal

// The about page: mark, name and version; the description; five feature tiles; the facts; the updater's card; the
// links (web site, licences, the six legal documents); the related products; the footer. A column at most 640 wide,
// centred, that scrolls.
Flickable {
    id: root

    property QtObject theme: Kit.Theme
    readonly property AppTexts texts: Providers.texts
    readonly property QtObject controller: Providers.appUpdate ? Providers.appUpdate.controller : null
    readonly property bool initialized: controller ? controller.initialized : false
    readonly property string controllerVersion: controller ? controller.state.currentVersion : ""
    readonly property int controllerBuild: controller ? controller.state.currentBuildNumber : 0

    objectName: "aboutContent"
    clip: true
    contentWidth: width
    contentHeight: column.height + 48
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    // The page opened last over the window (null once it closed).
    property var openedPage: null

    // Opens a page over the whole window; it closes with its back button (or Escape).
    function openPage(component, properties) {
        const popup = pagePopup.createObject(root, { pageComponent: component, pageProperties: properties })
        popup.open()
        openedPage = popup
        return popup
    }
    function openLicenses() { return openPage(licensePage, {}) }
    function openLegal(type) { return openPage(legalPage, { type: type }) }
    function openWebsite() { if (Providers.urlOpener) Providers.urlOpener.open(AboutViews.websiteUrl) }

    Column {
        id: column
        objectName: "aboutColumn"
        x: Math.max(24, (root.width - width) / 2)
        y: 24
        width: Math.max(0, Math.min(640, root.width - 48))
        spacing: 20

        // Hero: the mark keeps the application's accent, even inside a section's own theme.
        Column {
            width: parent.width
            spacing: 8

            TaveloMark {
                objectName: "aboutMark"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 40
                height: 40
                color: (Kit.Theme.revision, Kit.Theme.primaryColor)
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Tavelo Transfer"
                textFormat: Text.PlainText
                font.pixelSize: Kit.Theme.fontDisplaySmall
                font.weight: Font.DemiBold
                color: root.theme.textPrimary
            }
            Text {
                objectName: "aboutHeroVersion"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "v" + AboutViews.heroVersion(root.initialized, root.controllerVersion)
                textFormat: Text.PlainText
                font.pixelSize: Kit.Theme.fontSmall
                color: root.theme.textSecondary
            }
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.texts.aboutDescription
            textFormat: Text.PlainText
            font.pixelSize: Kit.Theme.fontBodyLarge
            color: root.theme.textSecondary
        }

        // Features.
        Kit.AppCard {
            objectName: "aboutFeatures"
            width: parent.width
            theme: root.theme

            Flow {
                width: parent.width
                spacing: 24

                Repeater {
                    model: [
                        [root.texts.aboutFeatureDeviceRing, root.texts.aboutFeatureDeviceRingDesc],
                        [root.texts.aboutFeatureDirSharing, root.texts.aboutFeatureDirSharingDesc],
                        [root.texts.aboutFeatureClipboardSync, root.texts.aboutFeatureClipboardSyncDesc],
                        [root.texts.aboutFeatureE2e, root.texts.aboutFeatureE2eDesc],
                        [root.texts.aboutFeatureP2p, root.texts.aboutFeatureP2pDesc],
                    ]

                    Column {
                        required property var modelData
                        width: 176
                        bottomPadding: 16
                        spacing: 2

                        Text {
                            width: parent.width
                            text: modelData[0]
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: Kit.Theme.fontBody
                            font.weight: Font.DemiBold
                            color: root.theme.textPrimary
                        }
                        Text {
                            width: parent.width
                            text: modelData[1]
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: Kit.Theme.fontSmall
                            color: root.theme.textSecondary
                        }
                    }
                }
            }
        }

        // Facts.
        Kit.AppCard {
            objectName: "aboutInfo"
            width: parent.width
            theme: root.theme

            Column {
                width: parent.width

                Repeater {
                    model: [
                        [root.texts.aboutVersion,
                         AboutViews.versionRow(root.initialized, root.controllerVersion, root.controllerBuild,
                                               root.texts.language)],
                        [root.texts.aboutPlatform, AboutViews.platformName],
                        [root.texts.aboutEngine, root.texts.aboutEngineValue],
                        [root.texts.aboutSecurity, root.texts.aboutSecurityValue],
                        [root.texts.aboutPrivacy, root.texts.aboutPrivacyValue],
                    ]

                    Column {
                        required property var modelData
                        required property int index
                        width: parent.width

                        Rectangle {
                            width: parent.width
                            height: 1
                            visible: index > 0
                            color: root.theme.borderColor
                        }
                        Item {
                            width: parent.width
                            height: Math.max(label.implicitHeight, value.implicitHeight) + 16

                            Text {
                                id: label
                                width: 100
                                anchors.verticalCenter: parent.verticalCenter
                                text: modelData[0]
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.pixelSize: Kit.Theme.fontBody
                                color: root.theme.textSecondary
                            }
                            Text {
                                id: value
                                objectName: "aboutInfoValue" + index
                                anchors.left: label.right
                                anchors.leftMargin: 12
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                horizontalAlignment: Text.AlignRight
                                wrapMode: Text.Wrap
                                text: modelData[1]
                                textFormat: Text.PlainText
                                font.pixelSize: Kit.Theme.fontBody
                                font.weight: Font.Medium
                                color: root.theme.textPrimary
                            }
                        }
                    }
                }
            }
        }

        UpdateCard {
            width: parent.width
            theme: root.theme
        }

        // Links.
        Flow {
            id: links
            objectName: "aboutLinks"
            width: parent.width
            spacing: 4

            readonly property var entries: {
                const docs = LegalViews.documents
                // The Website entry only when there is a web site to open.
                const list = AboutViews.websiteUrl !== ""
                    ? [{ key: "website", icon: "open_external", label: root.texts.aboutWebsite, action: () => root.openWebsite() }]
                    : []
                list.push({ key: "licenses", icon: "shield", label: root.texts.aboutOpenSourceLicenses, action: () => root.openLicenses() })
                const icons = ["info", "edit", "check", "shield", "settings", "warning"]
                if (docs) {
                    const types = docs.linkTypes()
                    for (let i = 0; i < types.length; ++i) {
                        const type = types[i]
                        list.push({ key: "legal" + type, icon: icons[i], label: (docs.revision, docs.title(type)),
                                    action: () => root.openLegal(type) })
                    }
                }
                return list
            }
            // The Flow stays centred: its rows are as wide as their buttons.
            leftPadding: Math.max(0, (width - implicitRowWidth) / 2)
            property real implicitRowWidth: {
                let w = 0
                for (let i = 0; i < children.length; ++i)
                    if (children[i].visible && children[i].width) w += children[i].width + spacing
                return Math.min(width, w)
            }

            Repeater {
                model: links.entries

                Button {
                    required property var modelData
                    objectName: "aboutLink-" + modelData.key
                    flat: true
                    text: modelData.label
                    icon.source: "image://tinted/" + modelData.icon + "/" + String(root.theme.textSecondary).substring(1)
                    icon.width: 14
                    icon.height: 14
                    // The style draws the label in icon.color; the icon itself comes tinted.
                    icon.color: root.theme.textSecondary
                    onClicked: modelData.action()
                }
            }
        }

        Kit.TaveloFamilyPromoButton {
            objectName: "aboutFamily"
            // Offered only when the catalog has a product besides this one.
            visible: hasOtherProducts
            width: parent.width
            theme: root.theme
            productKey: "TAVELO_TRANSFER"
            labels: Kit.TaveloFamily.labels([
                root.texts.aboutFamilyPageTitle, root.texts.aboutFamilyHeroTitle, root.texts.aboutFamilyHeroSubtitle,
                root.texts.commonBack, root.texts.aboutFamilyDesktopGroup, root.texts.aboutFamilyMobileGroup,
                root.texts.aboutFamilyIdeGroup, root.texts.aboutFamilyInstall, root.texts.aboutFamilyLearnMore,
                root.texts.aboutFamilyGetOnStore, root.texts.aboutFamilyOpenMarketplace,
                root.texts.aboutFamilyComingSoon, root.texts.aboutFamilyIdeCardTitle,
                root.texts.aboutFamilyIdeCardDescription, root.texts.aboutFamilyHeroTitle,
                root.texts.aboutFamilyPromoSubtitle])
        }

        // Footer.
        Column {
            objectName: "aboutFooter"
            width: parent.width
            spacing: 8

            Rectangle { width: parent.width; height: 1; color: root.theme.borderColor }
            Image {
                objectName: "aboutLogo"
                anchors.horizontalCenter: parent.horizontalCenter
                height: 20
                width: 20
                sourceSize: Qt.size(20, 20)
                fillMode: Image.PreserveAspectFit
                source: "image://tinted/branding/logo-white/" + String(root.theme.textSecondary).substring(1)
                Accessible.role: Accessible.Graphic
                Accessible.name: "Tavelo"
            }
            Repeater {
                model: [
                    { text: root.texts.aboutPartOfTavelo, italic: false, hint: false },
                    { text: root.texts.aboutCopyright(AboutViews.year()), italic: false, hint: true },
                    { text: root.texts.aboutMadeWith, italic: true, hint: true },
                ]
                Text {
                    required property var modelData
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: modelData.text
                    textFormat: Text.PlainText
                    font.pixelSize: Kit.Theme.fontCaption
                    font.italic: modelData.italic
                    color: modelData.hint ? root.theme.textHint : root.theme.textSecondary
                }
            }
        }
    }

    Component {
        id: licensePage
        Kit.TaveloLicenseViewer {
            signal back()
            appName: "Tavelo Transfer"
            onCloseRequested: back()
        }
    }
    Component {
        id: legalPage
        LegalDocumentPage {}
    }
    Component {
        id: pagePopup
        Popup {
            id: popup
            property Component pageComponent
            property var pageProperties: ({})
            property Item page: null
            objectName: "aboutPagePopup"
            parent: Overlay.overlay
            x: 0
            y: 0
            width: parent ? parent.width : 0
            height: parent ? parent.height : 0
            padding: 0
            modal: true
            focus: true
            closePolicy: Popup.CloseOnEscape
            enter: null
            exit: null
            background: null
            onClosed: destroy()

            Item {
                id: holder
                anchors.fill: parent
            }
            Component.onCompleted: {
                const properties = Object.assign({ width: holder.width, height: holder.height }, pageProperties)
                page = pageComponent.createObject(holder, properties)
                page.anchors.fill = holder
                page.forceActiveFocus()
                if (page.back)
                    page.back.connect(popup.close)
            }
        }
    }
}
