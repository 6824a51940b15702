import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavelo.Kit

// The updater's card of the settings: version, automatic checks, the last check, "Check now", "Update to …" and the
// alerts. `model` is the map of the C++ view model (versionLine, checking, managed, autoCheck, lastCheckedText,
// checkNowEnabled, showUpdateTo, updateToText, showUpToDate, errorMessage and the rows' fixed texts). With noSource
// (no update server) the card shows only noSourceTitle and noSourceMessage: nothing to switch, check or fail.
AppCard {
    id: root

    property var model: ({})
    property string productName
    property string icon

    signal autoCheckChanged(bool on)
    signal checkNow()
    signal update()

    surface: AppCardSurface.Surface
    emphasis: AppCardEmphasis.Standard
    padding: 0

    Column {
        width: root.width

        RowLayout {
            objectName: "update-card-header"
            x: 16
            width: parent.width - 32
            height: 64
            spacing: 12

            KitIcon {
                Layout.alignment: Qt.AlignVCenter
                icon: root.icon
                size: 28
                color: root.theme.primaryColor
            }
            Column {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                spacing: 2

                Text {
                    text: root.productName
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.fontBodyLarge
                    font.weight: Font.DemiBold
                    color: root.theme.textPrimary
                }
                Text {
                    objectName: "update-card-version"
                    text: root.model.versionLine || ""
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.fontSmall
                    color: root.theme.textSecondary
                }
            }
            ProgressRing {
                objectName: "update-card-spinner"
                Layout.alignment: Qt.AlignVCenter
                Layout.preferredWidth: 18
                Layout.preferredHeight: 18
                visible: root.model.checking === true
                color: root.theme.primaryColor
            }
        }
        Rectangle { width: parent.width; height: 1; color: root.theme.dividerColor }

        UpdatesManagedNotice {
            x: 16
            width: parent.width - 32
            topPadding: 12
            bottomPadding: 12
            visible: root.model.managed === true
            theme: root.theme
        }

        AppAlert {
            objectName: "update-card-no-source"
            x: 16
            width: parent.width - 32
            topPadding: 12
            bottomPadding: 12
            visible: root.model.noSource === true
            theme: root.theme
            tone: AppAlertTone.Info
            title: (root.model.noSourceTitle || "")
            message: (root.model.noSourceMessage || "")
        }

        Column {
            width: parent.width
            visible: root.model.managed !== true && root.model.noSource !== true

            AppSettingTile {
                width: parent.width
                theme: root.theme
                title: (root.model.autoCheckTitle || "")
                subtitle: (root.model.autoCheckSubtitle || "")
                trailing: Switch {
                    objectName: "update-card-auto-check"
                    checked: root.model.autoCheck === true
                    onToggled: root.autoCheckChanged(checked)
                }
            }
            Rectangle { width: parent.width; height: 1; color: root.theme.dividerColor }
            AppSettingTile {
                width: parent.width
                theme: root.theme
                title: (root.model.lastCheckedLabel || "")
                subtitle: root.model.lastCheckedText || ""
                objectName: "update-card-last-checked"
            }
            Rectangle { width: parent.width; height: 1; color: root.theme.dividerColor }
            Flow {
                x: 16
                width: parent.width - 32
                topPadding: 12
                bottomPadding: 12
                spacing: 8

                Button {
                    id: checkNow
                    objectName: "update-card-check-now"
                    text: (root.model.checkNowLabel || "")
                    enabled: root.model.checkNowEnabled === true
                    onClicked: root.checkNow()
                }
                Button {
                    objectName: "update-card-update-to"
                    visible: root.model.showUpdateTo === true
                    text: root.model.updateToText || ""
                    highlighted: true
                    onClicked: root.update()
                }
                // As wide as its text, centred on the buttons' line.
                Item {
                    visible: root.model.showUpToDate === true
                    width: upToDate.implicitWidth
                    height: checkNow.height

                    AppAlert {
                        id: upToDate
                        objectName: "update-card-up-to-date"
                        anchors.verticalCenter: parent.verticalCenter
                        theme: root.theme
                        tone: AppAlertTone.Success
                        message: (root.model.upToDateLabel || "")
                    }
                }
            }
            Rectangle {
                width: parent.width
                height: 1
                visible: (root.model.errorMessage || "") !== ""
                color: root.theme.dividerColor
            }
            AppAlert {
                objectName: "update-card-error"
                x: 16
                width: parent.width - 32
                topPadding: 12
                bottomPadding: 12
                visible: (root.model.errorMessage || "") !== ""
                theme: root.theme
                tone: AppAlertTone.Error
                message: root.model.errorMessage || ""
            }
        }
    }
}
