import QtQuick
import QtQuick.Controls
import Tavelo.Kit

// The maker's other products, grouped by family, from the kit's catalog (TaveloFamily). `productKey` (the current
// product) is left out of the desktop and mobile grids; `labels` is TaveloFamily.labels([...sixteen texts]).
// The close icon and Escape ask the StackView the page is on to pop it, else emit `closeRequested`.
Rectangle {
    id: root

    property string productKey
    property var labels: ({})
    readonly property var desktopEntries: TaveloFamily.entries("desktop", productKey)
    readonly property var mobileEntries: TaveloFamily.entries("mobile", productKey)
    readonly property var ideEntries: TaveloFamily.entries("ide")

    // What an empty filler cell's (hidden) card shows.
    readonly property var _emptyEntry: ({ key: "", name: "", tagline: "", icon: "", artwork: "", comingSoon: true,
                                          ctaKind: "install", installUrl: "" })

    signal closeRequested()

    color: Theme.isDark ? "#1E2126" : "#F7F8FA"
    focus: true
    Keys.onEscapePressed: (event) => {
        event.accepted = true
        root.close()
    }

    function label(name) {
        return labels && labels[name] !== undefined ? labels[name] : ""
    }

    function close() {
        if (root.StackView.view && root.StackView.view.depth > 1)
            root.StackView.view.pop()
        else
            root.closeRequested()
    }

    // Hands a link to the default browser; an unparsable one does nothing.
    function _open(link) {
        TaveloFamily.open(link)
    }

    component LinkCta: Item {
        id: cta
        property string label
        signal activated()
        implicitWidth: ctaRow.implicitWidth
        implicitHeight: ctaRow.implicitHeight
        Row {
            id: ctaRow
            spacing: 4
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: cta.label
                textFormat: Text.PlainText
                font.pixelSize: 11
                font.weight: Font.DemiBold
                color: Theme.textPrimary
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "\u2192"
                font.pixelSize: 12
                color: Theme.textSecondary
            }
        }
        HoverHandler {
            cursorShape: Qt.PointingHandCursor
        }
        TapHandler {
            onTapped: cta.activated()
        }
    }

    component ProductMark: Item {
        property string artwork
        property string icon
        width: 40
        height: 40
        Image {
            anchors.centerIn: parent
            visible: parent.artwork !== ""
            source: parent.artwork
            width: 40
            height: 40
            fillMode: Image.PreserveAspectFit
            sourceSize.width: 40
        }
        Text {
            anchors.centerIn: parent
            visible: parent.artwork === ""
            text: parent.icon
            font.pixelSize: 20
            color: Theme.textSecondary
        }
    }

    component ProductCard: AppCard {
        id: card
        property var entry
        property real rowHeight: 0
        // Without the filler above the action: mark, 14, name, 4, tagline, 14, action; insets 18 and 14.
        readonly property real naturalHeight: 40 + 14 + nameText.height + 4 + taglineText.height + 14
                                              + (entry.comingSoon ? badge.height : cardCta.height) + 18 + 14
        horizontalPadding: 16
        verticalPadding: 16
        tappable: !entry.comingSoon
        height: Math.max(naturalHeight, rowHeight)
        onTapped: root._open(entry.installUrl)
        Column {
            id: cardColumn
            width: parent.width
            y: 2
            ProductMark {
                artwork: card.entry.artwork
                icon: card.entry.icon
            }
            Item { width: 1; height: 14 }
            Text {
                id: nameText
                width: parent.width
                text: card.entry.name
                textFormat: Text.PlainText
                maximumLineCount: 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: Theme.textPrimary
            }
            Item { width: 1; height: 4 }
            Text {
                id: taglineText
                width: parent.width
                text: card.entry.tagline
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                lineHeight: 1.4
                font.pixelSize: 11
                color: Theme.textSecondary
            }
            // The remaining height, so that the actions of a row line up at the bottom.
            Item {
                width: 1
                height: 14 + Math.max(0, card.rowHeight - card.naturalHeight)
            }
            AppBadge {
                id: badge
                objectName: "comingSoonBadge"
                visible: card.entry.comingSoon
                label: root.label("comingSoon")
                fontSize: 10
            }
            LinkCta {
                id: cardCta
                objectName: "cardCta"
                visible: !card.entry.comingSoon
                label: root.label(card.entry.ctaKind)
                onActivated: root._open(card.entry.installUrl)
            }
        }
    }

    // Rows of `columns` cards with 12 px between them; the last row is filled with empty cells, and every card of
    // a row takes the height of the tallest.
    component ProductGrid: Column {
        id: grid
        property var entries: []
        property int columnCount: 3
        readonly property int columns: TaveloFamily.columnsFor(width > 0 ? width : NaN, columnCount)
        spacing: 12
        Repeater {
            model: TaveloFamily.rows(grid.entries.length, grid.columns)
            delegate: Row {
                id: gridRow
                required property var modelData
                property real tallest: 0
                objectName: "gridRow"
                width: grid.width
                spacing: 12
                Repeater {
                    model: gridRow.modelData
                    delegate: Item {
                        required property int modelData
                        objectName: modelData < 0 ? "fillerCell" : "productCell"
                        width: (grid.width - 12 * (grid.columns - 1)) / grid.columns
                        height: productCard.visible ? productCard.height : 1
                        ProductCard {
                            id: productCard
                            objectName: "productCard"
                            visible: parent.modelData >= 0
                            width: parent.width
                            entry: parent.modelData >= 0 ? grid.entries[parent.modelData] : root._emptyEntry
                            rowHeight: gridRow.tallest
                            Component.onCompleted: gridRow.tallest = Math.max(gridRow.tallest, naturalHeight)
                            onNaturalHeightChanged: gridRow.tallest = Math.max(gridRow.tallest, naturalHeight)
                        }
                    }
                }
            }
        }
    }

    CustomTitleBar {
        id: titleBar
        width: parent.width
    }

    // Header: the page title and a close icon.
    Rectangle {
        id: header
        objectName: "familyHeader"
        anchors.top: titleBar.bottom
        width: parent.width
        height: headerRow.implicitHeight + 24
        color: Theme.isDark ? "#191B1F" : "#F0F1F3"
        Text {
            x: 20
            width: parent.width - 20 - closeIcon.width - 8
            anchors.verticalCenter: parent.verticalCenter
            text: root.label("pageTitle")
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 16
            font.weight: Font.DemiBold
            color: Theme.textPrimary
        }
        Item {
            id: headerRow
            implicitHeight: 30
        }
        HoverIconButton {
            id: closeIcon
            objectName: "familyCloseIcon"
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            icon: "\u2715"
            iconSize: 18
            tooltip: root.label("back")
            onClicked: root.close()
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.borderColor
        }
    }

    Flickable {
        id: scroller
        objectName: "familyBody"
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        contentWidth: width
        contentHeight: bodyColumn.implicitHeight + 24 + 32
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: bodyColumn
            y: 24
            width: Math.min(960, scroller.width - 48)
            x: (scroller.width - width) / 2

            Text {
                objectName: "heroTitle"
                width: parent.width
                text: root.label("heroTitle")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 22
                font.weight: Font.DemiBold
                font.letterSpacing: -0.3
                color: Theme.textPrimary
            }
            Item { width: 1; height: 6 }
            Text {
                width: parent.width
                text: root.label("heroSubtitle")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                lineHeight: 1.4
                font.pixelSize: 13
                color: Theme.textSecondary
            }
            Item { width: 1; height: 28 }

            AppSection {
                objectName: "desktopSection"
                visible: root.desktopEntries.length > 0
                width: parent.width
                title: root.label("desktopGroup")
                ProductGrid {
                    width: parent.width
                    entries: root.desktopEntries
                    columnCount: 3
                }
            }
            Item { width: 1; height: 24; visible: root.desktopEntries.length > 0 }

            AppSection {
                objectName: "mobileSection"
                visible: root.mobileEntries.length > 0
                width: parent.width
                title: root.label("mobileGroup")
                ProductGrid {
                    width: parent.width
                    entries: root.mobileEntries
                    columnCount: 2
                }
            }
            Item { width: 1; height: 24; visible: root.mobileEntries.length > 0 }

            AppSection {
                objectName: "ideSection"
                visible: root.ideEntries.length > 0
                width: parent.width
                title: root.label("ideGroup")
                // The IDE card: the first entry's mark, the card's title and description, one link per entry.
                AppCard {
                    objectName: "ideCard"
                    width: parent.width
                    padding: 18
                    height: ideColumn.implicitHeight + 36
                    Column {
                        id: ideColumn
                        width: parent.width
                        Row {
                            width: parent.width
                            spacing: 14
                            ProductMark {
                                artwork: root.ideEntries.length > 0 ? root.ideEntries[0].artwork : ""
                                icon: root.ideEntries.length > 0 && root.ideEntries[0].icon !== ""
                                      ? root.ideEntries[0].icon : "\u2699"
                            }
                            Column {
                                width: parent.width - 54
                                spacing: 4
                                Text {
                                    width: parent.width
                                    text: root.label("ideCardTitle")
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    font.pixelSize: 13
                                    font.weight: Font.DemiBold
                                    color: Theme.textPrimary
                                }
                                Text {
                                    width: parent.width
                                    text: root.label("ideCardDescription")
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    lineHeight: 1.4
                                    font.pixelSize: 11
                                    color: Theme.textSecondary
                                }
                            }
                        }
                        Item { width: 1; height: 16 }
                        // 16 px between actions (8 of spacing and 8 of room after each), 8 between lines.
                        Flow {
                            width: parent.width + 8
                            spacing: 8
                            Repeater {
                                model: root.ideEntries
                                delegate: Item {
                                    required property var modelData
                                    width: ideLink.implicitWidth + 8
                                    height: ideLink.implicitHeight
                                    LinkCta {
                                        id: ideLink
                                        objectName: "ideLink"
                                        label: parent.modelData.name
                                        onActivated: root._open(parent.modelData.installUrl)
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
