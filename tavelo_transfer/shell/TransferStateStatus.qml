import QtQuick
import Tavelo.App

// The status line of a transfer state ("pending", "inProgress", ...); `preparing` while a send still hashes.
StatusDot {
    id: root

    property string state: "pending"
    property bool preparing: false
    readonly property var line: WidgetRules.transferStatusLine(state, preparing)

    busy: line.busy
    label: line.label
    color: line.hasColor ? line.color : undefined
}
