import QtQuick
import Tavelo.Kit

// The glyph of a status tone (AppAlertTone order: info, success, warning, error); the same glyph everywhere.
// `replacement` replaces it when not empty.
KitIcon {
    property int tone: AppAlertTone.Info
    property string replacement

    icon: replacement !== "" ? replacement : ["\u2139", "\u2713", "\u26A0", "\u2715"][Math.max(0, Math.min(3, tone))]
}
