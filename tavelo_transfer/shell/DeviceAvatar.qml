import QtQuick
import Tavelo.Kit
import Tavelo.App

// A device's picture: its type's glyph in a circle styled by its status (a dashed outline when only discovered,
// a disc in the selected wash otherwise, dimmed to 0.45 when offline), with the system's mark in a badge at the
// bottom right and, when it is also on the cable, the cable glyph in a badge at the top left. The badges are
// never dimmed; nothing is clipped.
Item {
    id: root

    property string type: "unknown"
    property string os: "unknown"
    property string status: "discovered"
    property bool cableAttached: false
    property real size: 40
    // The badges' background; the canvas tone when not set.
    property var badgeColor: undefined

    readonly property var geometry: WidgetRules.avatarGeometry(size)
    readonly property var style: WidgetRules.nodeStyle(status)

    width: geometry.box
    height: geometry.box
    Accessible.role: Accessible.Graphic
    Accessible.name: WidgetRules.deviceTypeLabel(type)

    Item {
        id: body
        objectName: "avatarBody"
        width: root.geometry.circle
        height: root.geometry.circle
        anchors.centerIn: parent
        opacity: root.style.opacity

        Rectangle {
            objectName: "avatarCircle"
            anchors.fill: parent
            radius: width / 2
            visible: root.style.filled
            color: Providers.tones ? Providers.tones.selectedWash : Theme.selectedOverlay
        }
        DashedCircle {
            objectName: "avatarOutline"
            anchors.fill: parent
            visible: root.style.dashed
            color: Theme.textSecondary
        }
        GlyphImage {
            anchors.centerIn: parent
            size: root.geometry.glyph
            name: WidgetRules.typeGlyph(root.type)
            color: root.style.emphasised ? Theme.textPrimary : Theme.textSecondary
        }
    }
    DeviceBadge {
        objectName: "osBadge"
        visible: root.os !== "unknown" && root.os !== ""
        x: root.geometry.osBadgeX
        y: root.geometry.osBadgeY
        size: root.geometry.badge
        badgeColor: root.badgeColor !== undefined ? root.badgeColor
                                                    : (Providers.tones ? Providers.tones.canvasTone : Theme.pageBackground)
        OsGlyph {
            anchors.centerIn: parent
            os: root.os
            size: root.geometry.osGlyph
            color: Theme.textPrimary
        }
    }
    DeviceBadge {
        objectName: "cableBadge"
        visible: root.cableAttached
        x: 0
        y: 0
        size: root.geometry.badge
        badgeColor: root.badgeColor !== undefined ? root.badgeColor
                                                    : (Providers.tones ? Providers.tones.canvasTone : Theme.pageBackground)
        GlyphImage {
            anchors.centerIn: parent
            name: "cable"
            size: root.geometry.cableGlyph
            color: Theme.textPrimary
        }
    }
}
