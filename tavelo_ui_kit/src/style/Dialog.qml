import QtQuick
import QtQuick.Templates as T
import Tavelo.Kit

// Standard dialogs on the theme's dialog surface (radius 6, elevation 8), title in the dialog title style, the
// page shaded behind a modal one.
T.Dialog {
    id: control

    // A title that elides or wraps takes the dialog's width rather than setting it: its implicit width follows the
    // width it is given, and reading it here would loop.
    readonly property bool _headerFollowsWidth: header instanceof Text
                                                && (header.elide !== Text.ElideNone || header.wrapMode !== Text.NoWrap)
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding,
                            _headerFollowsWidth ? 0 : implicitHeaderWidth, implicitFooterWidth)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding
                             + (implicitHeaderHeight > 0 ? implicitHeaderHeight + spacing : 0)
                             + (implicitFooterHeight > 0 ? implicitFooterHeight + spacing : 0))
    padding: 16
    topPadding: title !== "" ? 8 : 16

    background: Item {
        KitShadow {
            anchors.fill: parent
            radius: ControlTheme.dialogRadius
            offsetY: 4
            blur: 16
            color: Qt.rgba(0, 0, 0, 0.20)
        }
        Rectangle {
            objectName: "dialogSurface"
            anchors.fill: parent
            radius: ControlTheme.dialogRadius
            color: ControlTheme.dialogColor
        }
    }

    header: Text {
        visible: control.title !== ""
        text: control.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        padding: 16
        bottomPadding: 0
        font.pixelSize: ControlTheme.dialogTitleSize
        font.weight: ControlTheme.dialogTitleWeight
        color: Theme.textPrimary
    }

    footer: DialogButtonBox {
        visible: count > 0
    }

    T.Overlay.modal: Rectangle { color: ControlTheme.modalDim }
    T.Overlay.modeless: Rectangle { color: "transparent" }
}
