import QtQuick
import QtQuick.Templates as T
import Tavelo.Kit

// Menus on the theme's popup-menu surface.
T.Menu {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)
    margins: 0
    padding: 4
    overlap: 1

    delegate: MenuItem {}

    contentItem: ListView {
        implicitHeight: contentHeight
        model: control.contentModel
        interactive: Window.window ? contentHeight + control.topPadding + control.bottomPadding > Window.window.height
                                   : false
        clip: true
        currentIndex: control.currentIndex
        T.ScrollIndicator.vertical: T.ScrollIndicator {}
    }

    background: MenuSurface {
        implicitWidth: 180
    }

    T.Overlay.modal: Rectangle { color: ControlTheme.modalDim }
    T.Overlay.modeless: Item {}
}
