import QtQuick

// One of the App's glyphs (assets/icons/<name>.svg) in one colour.
Image {
    id: root

    property string name
    property color color: "black"
    property real size: 18

    width: size
    height: size
    sourceSize: Qt.size(size, size)
    source: name === "" ? "" : "image://tinted/" + name + "/" + String(color).substring(1)
    fillMode: Image.PreserveAspectFit
    smooth: true
    cache: true
}
