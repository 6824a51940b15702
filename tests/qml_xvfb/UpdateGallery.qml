import QtQuick
import Tavelo.Kit

// Test-only page: the update bar in every kind, with and without an installer for this machine, and the updater's
// settings card in its states.
Rectangle {
    id: root
    width: 1000
    height: column.implicitHeight + 32
    color: Theme.pageBackground

    Column {
        id: column
        x: 16
        y: 16
        width: root.width - 32
        spacing: 10

        Repeater {
            model: [
                { key: "available", kind: "available", installer: true },
                { key: "available-no-installer", kind: "available", installer: false },
                { key: "critical", kind: "critical", installer: true },
                { key: "downloading", kind: "downloading", installer: true },
                { key: "downloaded", kind: "downloaded", installer: true },
                { key: "failed", kind: "failed", installer: true },
                { key: "failed-no-installer", kind: "failed", installer: false },
            ]

            UpdateBar {
                required property var modelData
                objectName: "bar-" + modelData.key
                width: column.width
                model: updateModels.bar(modelData.kind, modelData.installer)
            }
        }
        Grid {
            columns: 2
            spacing: 12

            Repeater {
                model: [
                    { key: "up-to-date", status: "upToDate", managed: false, error: "" },
                    { key: "checking", status: "checking", managed: false, error: "" },
                    { key: "available", status: "updateAvailable", managed: false,
                      error: "Network error: the server sent nothing for 30 s" },
                    { key: "managed", status: "unknown", managed: true, error: "" },
                ]

                UpdateSettingsCard {
                    required property var modelData
                    objectName: "card-" + modelData.key
                    width: (column.width - 12) / 2
                    productName: "Tavelo Transfer"
                    icon: "\u21BB"
                    model: updateModels.card(modelData.status, modelData.managed, modelData.error)
                }
            }
        }
    }
}
