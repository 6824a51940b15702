import QtQuick
import Tavelo.Kit
import Tavelo.App

// Every look of the shared widgets on one page: the avatars by status, system and cable, the status lines, the
// toolbars at 300 and 180 pixels and the banner variants. Test-only.
Rectangle {
    id: gallery

    property var noticeSources: []
    readonly property var statuses: ["discovered", "paired", "transferring", "sharing", "offline"]
    readonly property var systems: ["windows", "macos", "linux", "ios", "ipados", "android", "huawei", "unknown"]
    readonly property var types: ["desktop", "laptop", "phone", "tablet", "unknown"]

    width: 1180
    height: column.implicitHeight + 40
    color: Providers.tones.canvasTone

    Column {
        id: column
        x: 20
        y: 20
        spacing: 18

        Text {
            text: "Device avatars: status × system, cable on odd columns"
            color: Theme.textPrimary
            font.pixelSize: 13
            font.weight: Font.DemiBold
        }
        Repeater {
            model: gallery.statuses
            Row {
                id: statusRow
                required property string modelData
                required property int index
                spacing: 14
                Text {
                    width: 90
                    anchors.verticalCenter: parent.verticalCenter
                    text: statusRow.modelData
                    color: Theme.textSecondary
                    font.pixelSize: 12
                }
                Repeater {
                    model: gallery.systems.length * 2
                    DeviceAvatar {
                        required property int index
                        objectName: "avatar-" + statusRow.modelData + "-" + gallery.systems[Math.floor(index / 2)]
                                    + (index % 2 ? "-cable" : "")
                        status: statusRow.modelData
                        os: gallery.systems[Math.floor(index / 2)]
                        type: gallery.types[(index + statusRow.index) % gallery.types.length]
                        cableAttached: index % 2 === 1
                        size: 44
                    }
                }
            }
        }
        Row {
            spacing: 14
            Text {
                width: 90
                anchors.verticalCenter: parent.verticalCenter
                text: "sizes"
                color: Theme.textSecondary
                font.pixelSize: 12
            }
            DeviceAvatar { objectName: "avatar-32"; status: "paired"; os: "android"; type: "phone"; cableAttached: true; size: 32 }
            DeviceAvatar { objectName: "avatar-56"; status: "paired"; os: "linux"; type: "laptop"; cableAttached: true; size: 56 }
            DeviceAvatar { objectName: "avatar-offline-56"; status: "offline"; os: "android"; type: "phone"; size: 56 }
            DeviceAvatar { objectName: "avatar-discovered-56"; status: "discovered"; os: "windows"; type: "desktop"; size: 56 }
        }

        Text {
            text: "Status lines"
            color: Theme.textPrimary
            font.pixelSize: 13
            font.weight: Font.DemiBold
        }
        Row {
            spacing: 24
            TransferStateStatus { state: "pending"; preparing: true }
            TransferStateStatus { state: "inProgress" }
            TransferStateStatus { state: "pending" }
            TransferStateStatus { state: "paused" }
            TransferStateStatus { state: "completed" }
            TransferStateStatus { state: "failed" }
            TransferStateStatus { state: "cancelled" }
            StatusDot { label: "Custom"; color: "#8B5CF6" }
        }

        Text {
            text: "Toolbars at 300 and 180 px (inner width) with three actions and a close button, and wide"
            color: Theme.textPrimary
            font.pixelSize: 13
            font.weight: Font.DemiBold
        }
        Row {
            spacing: 20
            Repeater {
                model: [300, 180]
                Rectangle {
                    required property int modelData
                    width: modelData + 32
                    height: 52
                    color: Providers.tones.chromeTone
                    border.color: Theme.borderColor
                    PageToolbar {
                        objectName: "galleryToolbar" + parent.modelData
                        width: parent.width
                        title: "Transfers"
                        subtitle: "3 active"
                        closable: true
                        closeTooltip: "Close"
                        GalleryAction { label: "Pause all" }
                        GalleryAction { label: "Clear" }
                        GalleryAction { label: "More" }
                    }
                }
            }
            Rectangle {
                width: 520
                height: 52
                color: Providers.tones.chromeTone
                border.color: Theme.borderColor
                PageToolbar {
                    width: parent.width
                    title: "Shared folders"
                    subtitle: "2 folders · 1.25 GB"
                    GalleryAction { label: "Add folder" }
                }
            }
        }

        Text {
            text: "Key-store banner variants"
            color: Theme.textPrimary
            font.pixelSize: 13
            font.weight: Font.DemiBold
        }
        Repeater {
            model: gallery.noticeSources
            Rectangle {
                required property var modelData
                width: 560
                height: banner.height
                color: Providers.tones.chromeTone
                IdentityResetBanner {
                    id: banner
                    width: parent.width
                    source: parent.modelData
                }
            }
        }
    }
}
