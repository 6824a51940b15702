import QtQuick
import Tavelo.Kit

// A code written in groups ("1A2B-3C4D-…", a certificate fingerprint) as selectable plain text in a fixed-pitch
// font that breaks its lines only between groups: the text is given a width of whole groups (a group and its
// separator, `groupLength` characters), so a line ends after a separator and never inside a group; what is copied is
// the code as shown, with no break of its own.
SelectableText {
    id: root

    // The width the code may take; the text itself takes the widest whole number of groups in it (narrower than one
    // group, the whole width: the group then breaks where it must).
    property real availableWidth
    // 0: not grouped, the text takes the whole width and breaks anywhere.
    property int groupLength: 5

    readonly property real naturalWidth: Math.ceil(metrics.advanceWidth(text)) + 1
    readonly property real groupAdvance: groupLength > 0 ? metrics.advanceWidth("0".repeat(groupLength)) : 0
    // Half a character: room for a line's last separator, never for the next group's first character.
    readonly property real slack: groupLength > 0 ? groupAdvance / groupLength / 2 : 0

    width: groupLength <= 0 ? availableWidth
           : naturalWidth <= availableWidth ? naturalWidth
           : availableWidth < groupAdvance + slack ? availableWidth
           : Math.floor((availableWidth - slack) / groupAdvance) * groupAdvance + slack
    wrapMode: TextEdit.WrapAnywhere
    font.family: "DejaVu Sans Mono"

    FontMetrics {
        id: metrics
        font: root.font
    }
}
