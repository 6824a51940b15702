import QtQuick
import QtQuick.Controls
import Tavelo.Kit

// The card that opens the related-products page: a leading icon, the promo title and subtitle, an arrow. With a
// `navigator` (the root StackView) a tap replaces its current page with the related-products page when it can go
// back, else pushes it; the page is created by the StackView, so it outlives this card. Without one, the page
// opens over the whole window, and Escape closes it. `hasOtherProducts` tells whether the catalog holds any product
// besides `productKey` (a screen offers the card only then).
AppCard {
    id: root

    property string productKey
    property var labels: ({})
    property var navigator: null
    readonly property bool pageOpen: pagePopup.opened
    readonly property bool hasOtherProducts: TaveloFamily.entries("desktop", productKey).length
                                             + TaveloFamily.entries("mobile", productKey).length
                                             + TaveloFamily.entries("ide").length > 0

    horizontalPadding: 14
    verticalPadding: 12
    tappable: true
    implicitHeight: promoRow.implicitHeight + 24

    function _openDefault() {
        if (!navigator) {
            pagePopup.open()
            return
        }
        var page = Qt.resolvedUrl("TaveloFamilyPage.qml")
        var properties = { productKey: root.productKey, labels: root.labels }
        if (navigator.depth > 1)
            navigator.replace(page, properties)
        else
            navigator.push(page, properties)
    }

    onTapped: _openDefault()

    Row {
        id: promoRow
        width: parent.width
        spacing: 0
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            text: "\u229E"
            font.pixelSize: 16
            color: Theme.textSecondary
        }
        Item { width: 12; height: 1 }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 16 - 12 - 8 - 14
            spacing: 2
            Text {
                objectName: "promoTitle"
                width: parent.width
                text: root.labels.promoTitle !== undefined ? root.labels.promoTitle : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: Theme.textPrimary
            }
            Text {
                objectName: "promoSubtitle"
                width: parent.width
                text: root.labels.promoSubtitle !== undefined ? root.labels.promoSubtitle : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 11
                color: Theme.textSecondary
            }
        }
        Item { width: 8; height: 1 }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: 14
            text: "\u203A"
            font.pixelSize: 14
            color: Theme.textSecondary
        }
    }

    Popup {
        id: pagePopup
        objectName: "familyPagePopup"
        parent: Overlay.overlay
        x: 0
        y: 0
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0
        padding: 0
        modal: true
        focus: true
        closePolicy: Popup.CloseOnEscape
        background: null
        contentItem: Loader {
            active: pagePopup.visible
            onLoaded: item.forceActiveFocus()
            sourceComponent: TaveloFamilyPage {
                productKey: root.productKey
                labels: root.labels
                onCloseRequested: pagePopup.close()
            }
        }
    }
}
