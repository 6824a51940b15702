import QtQuick
import QtQuick.Templates as T
import Tavelo.Kit

// Labels in the primary text colour at body size.
T.Label {
    color: enabled ? Theme.textPrimary : Theme.textHint
    linkColor: Theme.primaryColor
    font.pixelSize: ControlTheme.bodySize
}
