import QtQuick
import QtQuick.Controls
import Tavelo.Kit

// The open-source licences of the packages in the licence registry: a searchable, filterable list and the selected
// package's text, which can be copied. Side by side from 600 px of width, one pane at a time below. Inside a
// StackView the back icon pops the page; elsewhere it emits `closeRequested`.
Rectangle {
    id: root

    property string appName
    readonly property bool wide: width >= 600
    readonly property alias viewer: viewerState

    signal closeRequested()

    color: Theme.pageBackground

    function close() {
        if (root.StackView.view && root.StackView.view.depth > 1)
            root.StackView.view.pop()
        else
            root.closeRequested()
    }

    function copySelected() {
        var entry = viewerState.selectedEntry
        if (entry.name === undefined)
            return
        Clipboard.setText(entry.plainText)
        floatingMessage.show(viewerState.copiedMessage(entry.name))
    }

    // The page is opaque to the pointer: a press or a wheel turn that nothing in it takes stops here and never
    // reaches what lies under the page.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onWheel: (wheel) => { wheel.accepted = true }
    }

    TaveloLicenseViewerState {
        id: viewerState
        Component.onCompleted: load()
    }

    component HoverIcon: Rectangle {
        id: hoverIcon
        property string icon
        property string tooltip
        property real iconSize: 16
        property string fontFamily: ""
        signal clicked()
        implicitWidth: iconSize + 12
        implicitHeight: iconSize + 12
        radius: Theme.borderRadiusSm
        color: iconHover.hovered ? Theme.hoverOverlay : "transparent"
        Behavior on color { ColorAnimation { duration: 120; easing.type: Easing.OutCubic } }
        Accessible.role: Accessible.Button
        Accessible.name: tooltip
        Text {
            anchors.centerIn: parent
            text: hoverIcon.icon
            color: Theme.textSecondary
            font.pixelSize: hoverIcon.iconSize
            font.family: hoverIcon.fontFamily !== "" ? hoverIcon.fontFamily : font.family
        }
        HoverHandler {
            id: iconHover
            cursorShape: Qt.PointingHandCursor
        }
        TapHandler {
            onTapped: hoverIcon.clicked()
        }
        ToolTip.visible: iconHover.hovered && tooltip !== ""
        ToolTip.text: tooltip
        ToolTip.delay: 500
    }

    // Title bar: 52 px; the first 78 px stay free for the window's own buttons.
    Rectangle {
        id: titleBar
        objectName: "licenseTitleBar"
        width: parent.width
        height: 52
        color: Theme.chromeColor

        Row {
            x: 78
            height: parent.height
            width: parent.width - 78 - countChip.width - 16
            spacing: 8
            HoverIcon {
                objectName: "pageBackIcon"
                anchors.verticalCenter: parent.verticalCenter
                icon: "\u2190"
                tooltip: "Back"
                onClicked: root.close()
            }
            Text {
                id: titleText
                anchors.verticalCenter: parent.verticalCenter
                text: "Open-Source Licenses"
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: Theme.textPrimary
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "\u00B7"
                font.pixelSize: 14
                color: Theme.textSecondary
            }
            Text {
                objectName: "titleAppName"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(0, parent.width - x)
                text: root.appName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 13
                color: Theme.textSecondary
            }
        }
        Rectangle {
            id: countChip
            objectName: "countChip"
            visible: !viewerState.loading
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            width: chipText.implicitWidth + 16
            height: 22
            radius: 11
            color: Theme.hoverOverlay
            border.color: Theme.borderColor
            Text {
                id: chipText
                anchors.centerIn: parent
                text: viewerState.countChipText
                font.pixelSize: 11
                color: Theme.textSecondary
            }
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.dividerColor
        }
    }

    Item {
        id: body
        anchors.top: titleBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        BusyIndicator {
            objectName: "loadingIndicator"
            anchors.centerIn: parent
            running: viewerState.loading
            visible: viewerState.loading
        }

        // Wide: the left pane, a divider, the detail or the empty state.
        Item {
            objectName: "wideLayout"
            anchors.fill: parent
            visible: !viewerState.loading && root.wide
            Loader {
                id: wideLeft
                width: 320
                height: parent.height
                active: parent.visible
                sourceComponent: leftPaneComponent
            }
            Rectangle {
                x: 320
                width: 1
                height: parent.height
                color: Theme.dividerColor
            }
            Loader {
                x: 321
                width: parent.width - 321
                height: parent.height
                active: parent.visible
                sourceComponent: viewerState.selectedEntry.name !== undefined ? detailComponent : emptyStateComponent
            }
        }

        // Narrow: the list alone, or the selected package under a header with its own back icon.
        Item {
            objectName: "narrowLayout"
            anchors.fill: parent
            visible: !viewerState.loading && !root.wide
            readonly property bool showsDetail: viewerState.selectedEntry.name !== undefined
            Loader {
                anchors.fill: parent
                active: parent.visible && !parent.showsDetail
                sourceComponent: leftPaneComponent
            }
            Item {
                anchors.fill: parent
                visible: parent.showsDetail
                Rectangle {
                    id: narrowHeader
                    objectName: "narrowHeader"
                    width: parent.width
                    height: 44
                    color: Theme.chromeColor
                    HoverIcon {
                        objectName: "narrowBackIcon"
                        x: 8
                        anchors.verticalCenter: parent.verticalCenter
                        icon: "\u2190"
                        tooltip: "Back"
                        onClicked: viewerState.selected = ""
                    }
                    Text {
                        x: 48
                        width: parent.width - 56
                        anchors.verticalCenter: parent.verticalCenter
                        text: viewerState.selected
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        color: Theme.textPrimary
                    }
                    Rectangle {
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: 1
                        color: Theme.dividerColor
                    }
                }
                Loader {
                    anchors.top: narrowHeader.bottom
                    anchors.bottom: parent.bottom
                    width: parent.width
                    active: parent.visible
                    sourceComponent: detailComponent
                }
            }
        }
    }

    Component {
        id: leftPaneComponent
        Rectangle {
            id: pane
            color: Theme.surfaceColor
            Column {
                id: paneTop
                width: parent.width
                topPadding: 12
                spacing: 10
                // Search field: search icon, the text, a clear icon while there is text.
                TextField {
                    id: search
                    objectName: "searchField"
                    x: 12
                    width: parent.width - 24
                    text: viewerState.query
                    placeholderText: "Search packages or license id"
                    leftPadding: 30
                    rightPadding: viewerState.query !== "" ? 34 : 10
                    onTextEdited: viewerState.query = text
                    Text {
                        x: 9
                        anchors.verticalCenter: parent.verticalCenter
                        text: "\u2315"
                        font.family: "DejaVu Sans Mono"
                        font.pixelSize: 15
                        color: Theme.textSecondary
                    }
                    HoverIcon {
                        objectName: "clearSearchIcon"
                        visible: viewerState.query !== ""
                        anchors.right: parent.right
                        anchors.rightMargin: 4
                        anchors.verticalCenter: parent.verticalCenter
                        icon: "\u2715"
                        iconSize: 11
                        tooltip: "Clear"
                        onClicked: viewerState.query = ""
                    }
                }
                ListView {
                    id: chips
                    objectName: "familyChips"
                    // The chips' side padding: 10 px each side, less (down to 5) when that lets all of them show
                    // in the row; a row narrower still scrolls.
                    readonly property real chipPadding: {
                        let labels = 0
                        for (let i = 0; i < viewerState.families.length; ++i)
                            labels += Math.ceil(chipMetrics.advanceWidth(viewerState.families[i]))
                        const room = width - spacing * Math.max(0, viewerState.families.length - 1) - labels
                        return Math.max(5, Math.min(10, Math.floor(room / Math.max(1, viewerState.families.length) / 2)))
                    }
                    x: 12
                    width: parent.width - 24
                    height: 26
                    orientation: ListView.Horizontal
                    spacing: 6
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    model: viewerState.families
                    FontMetrics {
                        id: chipMetrics
                        font.pixelSize: Theme.fontCaption
                        font.weight: Font.DemiBold
                    }
                    delegate: Rectangle {
                        required property string modelData
                        readonly property bool chosen: viewerState.family === modelData
                        objectName: "chip_" + modelData
                        width: Math.ceil(chipMetrics.advanceWidth(modelData)) + 2 * chips.chipPadding
                        height: 26
                        radius: 13
                        color: chosen ? Qt.rgba(Theme.primaryColor.r, Theme.primaryColor.g, Theme.primaryColor.b, 0.14)
                                      : (chipHover.hovered ? Theme.hoverOverlay : "transparent")
                        border.width: 1
                        border.color: chosen ? Theme.primaryColor : Theme.borderColor
                        Text {
                            id: chipLabel
                            anchors.centerIn: parent
                            text: parent.modelData
                            font.pixelSize: 11
                            font.weight: parent.chosen ? Font.DemiBold : Font.Normal
                            color: parent.chosen ? Theme.primaryColor : Theme.textSecondary
                        }
                        HoverHandler {
                            id: chipHover
                            cursorShape: Qt.PointingHandCursor
                        }
                        // The chip's own click: taken on press, so that nothing under the viewer sees it.
                        TapHandler {
                            gesturePolicy: TapHandler.ReleaseWithinBounds
                            onTapped: viewerState.family = parent.modelData
                        }
                    }
                }
                Item { width: 1; height: 2 }
            }
            ListView {
                id: list
                objectName: "packageList"
                anchors.top: paneTop.bottom
                anchors.bottom: footer.top
                width: parent.width
                clip: true
                visible: count > 0
                boundsBehavior: Flickable.StopAtBounds
                model: viewerState.visibleEntries
                ScrollBar.vertical: ScrollBar {}
                delegate: Item {
                    id: row
                    required property var model
                    readonly property bool chosen: viewerState.selected === model.name
                    objectName: "row_" + model.name
                    width: ListView.view.width
                    height: 52
                    Rectangle {
                        anchors.fill: parent
                        anchors.leftMargin: 8
                        anchors.rightMargin: 8
                        anchors.topMargin: 2
                        anchors.bottomMargin: 2
                        radius: Theme.borderRadiusSm
                        color: row.chosen ? Theme.selectedOverlay
                                          : (rowHover.hovered ? Theme.hoverOverlay : "transparent")
                        border.width: row.chosen ? 1 : 0
                        border.color: Theme.borderColor
                        Rectangle {
                            objectName: "accentBar"
                            visible: row.chosen
                            x: 0
                            width: 3
                            height: 20
                            radius: 1.5
                            anchors.verticalCenter: parent.verticalCenter
                            color: Theme.primaryColor
                        }
                        Column {
                            x: 14
                            width: parent.width - 24
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 2
                            Text {
                                width: parent.width
                                text: row.model.name
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                font.pixelSize: 13
                                font.weight: row.chosen ? Font.DemiBold : Font.Medium
                                color: Theme.textPrimary
                            }
                            Text {
                                visible: row.model.licenseId !== ""
                                width: parent.width
                                text: row.model.licenseId
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.pixelSize: 11
                                color: Theme.textSecondary
                            }
                        }
                        HoverHandler {
                            id: rowHover
                            cursorShape: Qt.PointingHandCursor
                        }
                        TapHandler {
                            onTapped: viewerState.selected = row.model.name
                        }
                    }
                }
            }
            Column {
                objectName: "noMatch"
                visible: list.count === 0
                anchors.centerIn: list
                width: parent.width - 32
                spacing: 8
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "\u2315"
                    font.family: "DejaVu Sans Mono"
                    font.pixelSize: 28
                    color: Theme.textHint
                }
                Text {
                    objectName: "noMatchText"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: viewerState.noMatchText
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: Theme.textSecondary
                }
            }
            Rectangle {
                id: footer
                anchors.bottom: parent.bottom
                width: parent.width
                height: 32
                color: "transparent"
                Rectangle {
                    width: parent.width
                    height: 1
                    color: Theme.dividerColor
                }
                Text {
                    objectName: "footerText"
                    x: 14
                    anchors.verticalCenter: parent.verticalCenter
                    text: viewerState.footerText
                    font.pixelSize: 11
                    color: Theme.textHint
                }
            }
        }
    }

    Component {
        id: detailComponent
        Item {
            readonly property var entry: viewerState.selectedEntry
            Row {
                id: detailHeader
                x: 20
                y: 16
                width: parent.width - 40
                height: 32
                spacing: 10
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "\u00A7"
                    font.pixelSize: 18
                    color: Theme.primaryColor
                }
                Text {
                    objectName: "detailName"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, parent.width - 220)
                    text: entry.name !== undefined ? entry.name : ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    color: Theme.textPrimary
                }
                Rectangle {
                    objectName: "idPill"
                    visible: entry.licenseId !== undefined && entry.licenseId !== ""
                    anchors.verticalCenter: parent.verticalCenter
                    width: pillText.implicitWidth + 14
                    height: 20
                    radius: 10
                    color: Qt.rgba(Theme.primaryColor.r, Theme.primaryColor.g, Theme.primaryColor.b, 0.14)
                    Text {
                        id: pillText
                        anchors.centerIn: parent
                        text: entry.licenseId !== undefined ? entry.licenseId : ""
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                        color: Theme.primaryColor
                    }
                }
                Text {
                    objectName: "paragraphCount"
                    anchors.verticalCenter: parent.verticalCenter
                    text: entry.paragraphCountText !== undefined ? entry.paragraphCountText : ""
                    font.pixelSize: 11
                    color: Theme.textHint
                }
            }
            // Copy button: an icon and "Copy"; changes colour while hovered.
            Rectangle {
                id: copyButton
                objectName: "copyButton"
                anchors.right: parent.right
                anchors.rightMargin: 20
                y: 16
                height: 30
                width: copyRow.implicitWidth + 20
                radius: Theme.borderRadiusSm
                color: copyHover.hovered ? Theme.hoverOverlay : "transparent"
                border.width: 1
                border.color: copyHover.hovered ? Theme.primaryColor : Theme.borderColor
                Behavior on color { ColorAnimation { duration: 120 } }
                Behavior on border.color { ColorAnimation { duration: 120 } }
                Accessible.role: Accessible.Button
                Accessible.name: "Copy"
                Row {
                    id: copyRow
                    anchors.centerIn: parent
                    spacing: 6
                    Item {
                        width: 12
                        height: 12
                        anchors.verticalCenter: parent.verticalCenter
                        Rectangle {
                            x: 3; y: 0; width: 9; height: 9
                            radius: 1.5
                            color: "transparent"
                            border.width: 1.2
                            border.color: copyHover.hovered ? Theme.primaryColor : Theme.textSecondary
                        }
                        Rectangle {
                            x: 0; y: 3; width: 9; height: 9
                            radius: 1.5
                            color: Theme.pageBackground
                            border.width: 1.2
                            border.color: copyHover.hovered ? Theme.primaryColor : Theme.textSecondary
                        }
                    }
                    Text {
                        text: "Copy"
                        font.pixelSize: 12
                        font.weight: Font.Medium
                        color: copyHover.hovered ? Theme.primaryColor : Theme.textSecondary
                        Behavior on color { ColorAnimation { duration: 120 } }
                    }
                }
                HoverHandler {
                    id: copyHover
                    cursorShape: Qt.PointingHandCursor
                }
                TapHandler {
                    onTapped: root.copySelected()
                }
            }
            Rectangle {
                id: detailDivider
                anchors.top: detailHeader.bottom
                anchors.topMargin: 14
                width: parent.width
                height: 1
                color: Theme.dividerColor
            }
            Flickable {
                id: textScroll
                objectName: "licenseTextScroll"
                anchors.top: detailDivider.bottom
                anchors.bottom: parent.bottom
                width: parent.width
                clip: true
                contentWidth: width
                contentHeight: licenseText.height + 40
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                SelectableText {
                    id: licenseText
                    objectName: "licenseText"
                    x: 20
                    y: 20
                    width: textScroll.width - 40
                    textFormat: TextEdit.RichText
                    text: entry.richText !== undefined ? entry.richText : ""
                    font.family: "DejaVu Sans Mono"
                    font.pixelSize: 12
                    color: Theme.textPrimary
                    takesFocus: false
                }
            }
        }
    }

    Component {
        id: emptyStateComponent
        Column {
            objectName: "emptyState"
            spacing: 10
            topPadding: Math.max(0, (height - implicitHeight) / 2)
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 64
                height: 64
                radius: 32
                color: Theme.hoverOverlay
                Text {
                    anchors.centerIn: parent
                    text: "\u2696"
                    font.pixelSize: 28
                    color: Theme.textSecondary
                }
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Select a package to view its license"
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: Theme.textPrimary
            }
            Text {
                objectName: "emptyStateLine"
                anchors.horizontalCenter: parent.horizontalCenter
                text: viewerState.emptyStateLine
                font.pixelSize: 12
                color: Theme.textSecondary
            }
        }
    }

    // The floating message after a copy, shown for 2 seconds.
    Rectangle {
        id: floatingMessage
        objectName: "floatingMessage"
        property alias text: messageText.text
        function show(message) {
            text = message
            visible = true
            messageTimer.restart()
        }
        visible: false
        z: 10
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        width: messageText.implicitWidth + 32
        height: 36
        radius: Theme.borderRadiusSm
        color: Theme.isDark ? "#2E3239" : "#2B2F36"
        Text {
            id: messageText
            anchors.centerIn: parent
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: "#FFFFFF"
        }
        Timer {
            id: messageTimer
            interval: 2000
            onTriggered: floatingMessage.visible = false
        }
    }
}
