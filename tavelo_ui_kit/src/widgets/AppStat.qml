import QtQuick

// One statistic of an AppStatRow.
QtObject {
    property string label
    property string value
}
