import QtQuick
import Tavelo.Kit

// A card: the content inside the insets on the card surface. Selected: a 1.5-px primary border and a 10 % primary
// tint; outlined (when not selected): a 1-px border. With `tappable`, hover and press feedback and the click cursor.
Rectangle {
    id: root

    property QtObject theme: Theme
    property real padding: -1  // negative: the default of the emphasis
    property real horizontalPadding: padding
    property real verticalPadding: padding
    property bool tappable: false
    property bool selected: false
    property bool outlined: false
    property int surface: AppCardSurface.Surface
    property int emphasis: AppCardEmphasis.Standard
    default property alias content: contentBox.data
    readonly property real defaultInset: theme.cardDefaultInset(emphasis)
    readonly property real leftRightInset: horizontalPadding >= 0 ? horizontalPadding : defaultInset
    readonly property real topBottomInset: verticalPadding >= 0 ? verticalPadding : defaultInset

    signal tapped()

    implicitWidth: contentBox.childrenRect.width + 2 * leftRightInset
    implicitHeight: contentBox.childrenRect.height + 2 * topBottomInset
    radius: theme.borderRadiusSm
    color: (theme.revision, theme.cardBackground(surface, emphasis, selected))

    Loader {
        anchors.fill: parent
        active: root.tappable
        sourceComponent: HoverWidget {
            objectName: "cardHover"
            theme: root.theme
            cornerRadius: root.radius
            onTapped: root.tapped()
        }
    }
    Item {
        id: contentBox
        anchors.fill: parent
        anchors.leftMargin: root.leftRightInset
        anchors.rightMargin: root.leftRightInset
        anchors.topMargin: root.topBottomInset
        anchors.bottomMargin: root.topBottomInset
    }
    // The border above the content, drawn inside the card's edge.
    Rectangle {
        objectName: "cardBorder"
        anchors.fill: parent
        radius: root.radius
        color: "transparent"
        border.width: (root.theme.revision, root.theme.cardBorderWidth(root.selected, root.outlined))
        border.color: (root.theme.revision, root.theme.cardBorderColor(root.selected, root.outlined))
    }
}
