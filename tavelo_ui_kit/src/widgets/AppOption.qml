import QtQuick

// One choice of an AppOptionGroup: a value of any type, its label and an optional icon.
QtObject {
    property var value
    property string label
    property string icon
}
