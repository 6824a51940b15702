import QtQuick
import QtQuick.Controls
import Tavelo.Kit
import Tavelo.App
import Tavelo.Explorer

// The queue below the panes: nothing at all without operations; else a top border, "Operations" with the active
// count and "Clear done", and the rows newest first in a list at most 160 px high.
Item {
    id: root

    required property FileExplorerModel model
    readonly property var operations: model.operations

    visible: operations.count > 0
    implicitHeight: visible ? toolbar.height + Math.min(root.model.operationsMaxHeight,
                                                         list.contentHeight) + 1 : 0

    Rectangle {
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 1
        color: Theme.borderColor
    }
    PageToolbar {
        id: toolbar
        y: 1
        width: parent.width
        title: "Operations"
        StatusDot {
            objectName: "activeOperations"
            visible: root.model.activeOperationsText !== ""
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            busy: true
            label: root.model.activeOperationsText
        }
        Button {
            objectName: "clearDoneButton"
            visible: root.model.hasDoneOperations
            flat: true
            text: "Clear done"
            onClicked: root.model.clearCompletedOperations()
        }
    }
    ListView {
        id: list
        objectName: "operationsList"
        anchors { top: toolbar.bottom; left: parent.left; right: parent.right; bottom: parent.bottom }
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: root.operations
        ScrollBar.vertical: ScrollBar {}
        delegate: OperationRow {
            required property var model
            objectName: "operation_" + model.id
            width: list.width
            op: model
            onCancelRequested: root.model.cancelOperation(op.id)
            onRetryRequested: root.model.retryOperation(op.id)
            onDismissRequested: root.model.removeOperation(op.id)
        }
    }
}
