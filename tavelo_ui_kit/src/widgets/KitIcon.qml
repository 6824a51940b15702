import QtQuick

// An icon: a glyph text, or an image when `icon` names a file or resource (".svg", ".png", "qrc:", "file:").
Item {
    id: root

    property string icon
    property real size: 14
    property color color: "black"
    readonly property bool isImage: /^(qrc:|file:|:\/)|\.(svg|png)$/.test(icon)

    implicitWidth: icon === "" ? 0 : size
    implicitHeight: icon === "" ? 0 : size

    Text {
        anchors.centerIn: parent
        visible: !root.isImage
        text: root.icon
        color: root.color
        font.pixelSize: root.size
    }
    Image {
        anchors.fill: parent
        visible: root.isImage
        source: root.isImage ? root.icon : ""
        sourceSize: Qt.size(root.size, root.size)
    }
}
