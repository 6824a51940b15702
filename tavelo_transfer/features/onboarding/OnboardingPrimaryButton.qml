import QtQuick
import QtQuick.Controls

// The filled button of a step; a glyph, when given, stands before the label.
Button {
    property string label
    property string glyph

    highlighted: true
    text: glyph !== "" ? glyph + "  " + label : label
}
