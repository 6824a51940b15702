import QtQuick
import QtQuick.Controls
import Tavelo.Kit as Kit
import Tavelo.App
import Tavelo.Transfer

// The transfers page (route "/transfers"): the active transfers with their progress, the history's statistics and
// the searchable, filterable history, loaded page by page while scrolling. It keeps no state of its own beyond
// the search field: the holders behind Providers.transfers and Providers.history outlive it.
Item {
    id: root

    property QtObject theme: Kit.Theme
    readonly property alias model: dashboard
    readonly property alias list: flick

    objectName: "transferDashboard"

    TransferDashboardModel {
        id: dashboard
        transfers: Providers.transfers
        history: Providers.history
        service: Providers.service
        language: Providers.texts ? Providers.texts.language : "en"
    }

    function openDetails(record) {
        details.record = record
        details.open()
    }

    // Returns the confirmation (for tests).
    function confirmClearAll() {
        return Dialogs.showConfirmDialog(root, "Clear History",
            "Are you sure you want to delete all transfer history? This cannot be undone.", "Clear All",
            confirmed => { if (confirmed) dashboard.clearAll() })
    }

    component Caption: Text {
        font.pixelSize: Kit.Theme.fontCaption
        font.weight: Font.DemiBold
        font.capitalization: Font.AllUppercase
        font.letterSpacing: 0.6
        color: Kit.Theme.textSecondary
        topPadding: 12
        bottomPadding: 4
    }
    component Divider: Rectangle {
        width: parent ? parent.width : 0
        height: 1
        color: Kit.Theme.dividerColor
    }

    PageToolbar {
        id: toolbar
        objectName: "transfersToolbar"
        width: parent.width
        title: "Transfers"

        StatusDot {
            objectName: "activeStatus"
            visible: dashboard.activeRows.count > 0
            anchors.verticalCenter: parent.verticalCenter
            busy: true
            label: dashboard.activeRows.count + " active"
        }
        TransferRowAction {
            objectName: "clearHistory"
            anchors.verticalCenter: parent.verticalCenter
            glyph: "trash"
            tip: "Clear History"
            destructive: true
            enabled: dashboard.hasRecords
            onClicked: root.confirmClearAll()
        }
        TransferRowAction {
            objectName: "refreshHistory"
            anchors.verticalCenter: parent.verticalCenter
            glyph: "refresh"
            tip: "Refresh"
            onClicked: dashboard.refresh()
        }
    }

    Flickable {
        id: flick
        objectName: "transfersList"
        anchors.top: toolbar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: column.implicitHeight + 24
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ScrollBar.vertical: ScrollBar { }

        onContentYChanged: {
            if (contentY >= contentHeight - height - 200)
                dashboard.loadMore()
        }

        Column {
            id: column
            x: 20
            y: 4
            width: flick.width - 40
            spacing: 0

            Caption {
                visible: dashboard.activeRows.count > 0
                text: "Active Transfers"
            }
            Repeater {
                model: dashboard.activeRows
                delegate: Column {
                    required property var model
                    required property int index
                    width: column.width

                    Divider { visible: index > 0 }
                    TransferItemRow {
                        objectName: "activeRow"
                        width: parent.width
                        row: model
                        onCancelRequested: dashboard.cancelTransfer(model.transferId)
                    }
                }
            }

            Caption { text: "History" }

            Kit.AppStatRow {
                objectName: "historyStats"
                visible: dashboard.statsCount > 0
                width: parent.width
                size: Kit.AppStatSize.Compact
                stats: dashboard.topDevice !== "" ? [countStat, totalStat, topStat] : [countStat, totalStat]

                Kit.AppStat { id: countStat; label: "Transfers"; value: String(dashboard.statsCount) }
                Kit.AppStat { id: totalStat; label: "Total"; value: dashboard.statsTotal }
                Kit.AppStat { id: topStat; label: "Top device"; value: Kit.ShownText.of(dashboard.topDevice) }
            }
            Item { width: 1; height: 10 }

            Row {
                width: parent.width
                spacing: 12

                TextField {
                    id: searchField
                    objectName: "historySearch"
                    width: parent.width - filterGroup.width - 12
                    placeholderText: "Search..."
                    leftPadding: 32
                    rightPadding: clearSearch.visible ? 32 : 10
                    onTextChanged: dashboard.setSearchQuery(text)

                    GlyphImage {
                        anchors.verticalCenter: parent.verticalCenter
                        x: 10
                        name: "search"
                        size: 14
                        color: Kit.Theme.textSecondary
                    }
                    TransferRowAction {
                        id: clearSearch
                        objectName: "clearSearch"
                        visible: searchField.text !== ""
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.right: parent.right
                        anchors.rightMargin: 2
                        glyph: "close"
                        tip: "Clear search"
                        onClicked: {
                            searchField.text = ""
                            dashboard.setSearchQuery("")
                        }
                    }
                }
                Kit.AppOptionGroup {
                    id: filterGroup
                    objectName: "historyFilter"
                    value: dashboard.filter
                    options: [
                        Kit.AppOption { value: 0; label: "All" },
                        Kit.AppOption { value: 1; label: "Sent" },
                        Kit.AppOption { value: 2; label: "Received" }
                    ]
                    onActivated: value => dashboard.setFilter(value)
                }
            }
            Item { width: 1; height: 8 }

            Column {
                objectName: "emptyHistory"
                visible: dashboard.records.count === 0
                width: parent.width
                topPadding: 40
                spacing: 6

                GlyphImage {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: dashboard.searchQuery !== "" ? "search" : "transfers"
                    size: 40
                    color: Kit.Theme.textHint
                }
                Text {
                    objectName: "emptyTitle"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: dashboard.searchQuery !== "" ? "No matching transfers" : "No transfer history yet"
                    font.pixelSize: Kit.Theme.fontSubtitle
                    font.weight: Font.DemiBold
                    color: Kit.Theme.textPrimary
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: dashboard.searchQuery !== "" ? "Try another file or device name."
                                                       : "Files you send or receive will be listed here."
                    font.pixelSize: Kit.Theme.fontSmall
                    color: Kit.Theme.textSecondary
                }
            }

            Repeater {
                model: dashboard.records
                delegate: Column {
                    required property var model
                    required property int index
                    width: column.width

                    Divider { visible: index > 0 }
                    TransferRecordCard {
                        objectName: "recordCard"
                        width: parent.width
                        record: model
                        onDetailsRequested: root.openDetails(dashboard.records.get(index))
                        onDeleteRequested: dashboard.deleteRecord(model.id)
                        onSendAgainRequested: dashboard.sendAgain(model.id)
                        onOpenRequested: dashboard.openPath(model.path)
                        onRevealRequested: dashboard.revealPath(model.path)
                    }
                }
            }

            Item {
                objectName: "moreBusy"
                visible: dashboard.hasMore
                width: parent.width
                height: 40

                BusyIndicator {
                    anchors.centerIn: parent
                    width: 20
                    height: 20
                    running: parent.visible
                }
            }
        }
    }

    TransferDetailsDialog {
        id: details
        parent: Overlay.overlay
        onOpenRequested: path => dashboard.openPath(path)
        onRevealRequested: path => dashboard.revealPath(path)
    }
}
