import QtQuick
import QtQuick.Templates as T
import Tavelo.Kit

// A turning accent arc of the kit's look (a circular indicator has no track); hidden while not running.
T.BusyIndicator {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    padding: 2

    contentItem: ProgressRing {
        objectName: "busyRing"
        implicitWidth: 28
        implicitHeight: 28
        color: ControlTheme.progressFill
        strokeWidth: Math.max(2, Math.min(width, height) / 10)
        running: control.running && control.visible
        opacity: control.running ? 1 : 0
        Behavior on opacity { OpacityAnimator { duration: 150 } }
    }
}
