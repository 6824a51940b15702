import QtQuick
import QtQuick.Templates as T
import Tavelo.Kit

// Plain popups on the theme's popup-menu surface.
T.Popup {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)
    padding: 12

    background: MenuSurface {}

    T.Overlay.modal: Rectangle { color: ControlTheme.modalDim }
    T.Overlay.modeless: Rectangle { color: "transparent" }
}
