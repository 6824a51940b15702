import QtQuick
import QtQuick.Controls
import Tavelo.Kit

// Every kit component in each of its states, on the page background. Test-only: the screenshot test renders it in
// light and dark and samples the named items.
Rectangle {
    id: gallery

    width: 1000
    height: content.height + 48
    color: Theme.pageBackground

    component Caption: Text {
        font.pixelSize: 12
        color: Theme.textPrimary
    }

    Column {
        id: content
        x: 24
        y: 24
        width: parent.width - 48
        spacing: 20

        AppSection {
            width: parent.width
            title: "Cards"

            Flow {
                width: parent.width
                spacing: 12

                AppCard {
                    objectName: "cardSurface"
                    width: 140; height: 64
                    Caption { text: "surface" }
                }
                AppCard {
                    width: 140; height: 64
                    surface: AppCardSurface.Base
                    outlined: true
                    Caption { text: "base, outlined" }
                }
                AppCard {
                    objectName: "cardChrome"
                    width: 140; height: 64
                    surface: AppCardSurface.Chrome
                    Caption { text: "chrome" }
                }
                AppCard {
                    width: 140; height: 64
                    emphasis: AppCardEmphasis.Quiet
                    Caption { text: "quiet" }
                }
                AppCard {
                    objectName: "cardOutlined"
                    width: 140; height: 64
                    outlined: true
                    Caption { text: "outlined" }
                }
                AppCard {
                    objectName: "cardSelected"
                    width: 140; height: 64
                    selected: true
                    outlined: true
                    Caption { text: "selected" }
                }
                AppCard {
                    objectName: "cardTappable"
                    width: 140; height: 64
                    tappable: true
                    outlined: true
                    emphasis: AppCardEmphasis.Primary
                    Caption { text: "tap (hovered)" }
                }
            }
        }

        AppSection {
            width: parent.width
            title: "Option groups"

            Column {
                spacing: 10

                AppOptionGroup {
                    objectName: "segmentedGroup"
                    value: 0
                    options: [
                        AppOption { value: 0; label: "System"; icon: "\u25D0" },
                        AppOption { value: 1; label: "Light"; icon: "\u2600" },
                        AppOption { value: 2; label: "Dark"; icon: "\u263E" }
                    ]
                }
                AppOptionGroup {
                    value: "b"
                    options: [
                        AppOption { value: "a"; label: "One" },
                        AppOption { value: "b"; label: "Two" },
                        AppOption { value: "c"; label: "Three" },
                        AppOption { value: "d"; label: "Four" }
                    ]
                }
                AppOptionGroup {
                    objectName: "chipGroup"
                    value: "fr"
                    options: [
                        AppOption { value: "en"; label: "English" },
                        AppOption { value: "de"; label: "Deutsch" },
                        AppOption { value: "es"; label: "Español" },
                        AppOption { value: "fr"; label: "Français" },
                        AppOption { value: "nl"; label: "Nederlands" },
                        AppOption { value: "pt"; label: "Português" }
                    ]
                }
                AppOptionGroup {
                    objectName: "emptyGroup"
                }
            }
        }

        AppSection {
            width: parent.width
            title: "Setting tiles"

            AppCard {
                width: parent.width
                padding: 0
                outlined: true

                Column {
                    width: parent.width

                    AppSettingTile {
                        width: parent.width
                        title: "Title only"
                    }
                    AppSettingTile {
                        width: parent.width
                        title: "With subtitle and a trailing control"
                        subtitle: "The subtitle wraps under the title when the row is narrow; the control stays on the right."
                        trailing: HoverIconButton { icon: "\u2699"; tooltip: "Settings" }
                    }
                    AppSettingTile {
                        width: parent.width
                        title: "With content below"
                        subtitle: "Content sits 12 px under the texts."
                        AppBadge { label: "content"; tone: AppBadgeTone.Info }
                    }
                }
            }
        }

        AppSection {
            width: parent.width
            title: "Alerts"

            Grid {
                columns: 2
                columnSpacing: 24
                rowSpacing: 12

                AppAlert { width: 440; tone: AppAlertTone.Info; title: "Info"; message: "Something worth knowing." }
                AppAlert { width: 440; tone: AppAlertTone.Success; title: "Success"; message: "It worked." }
                AppAlert { width: 440; tone: AppAlertTone.Warning; title: "Warning"; message: "Careful with this." }
                AppAlert {
                    width: 440
                    tone: AppAlertTone.Error
                    title: "Error"
                    message: "It failed; the actions below offer a way on."
                    AppBadge { label: "retry"; tone: AppBadgeTone.Error }
                    AppBadge { label: "details" }
                }
                AppAlert { width: 440; tone: AppAlertTone.Info; message: "An alert without a title." }
                AppAlert { width: 440; tone: AppAlertTone.Warning; icon: "\u2605"; title: "Own icon"; message: "The icon replaces the tone's." }
            }
        }

        AppSection {
            width: parent.width
            title: "Badges"

            Row {
                spacing: 8

                AppBadge { label: "neutral" }
                AppBadge { label: "info"; tone: AppBadgeTone.Info }
                AppBadge { label: "success"; tone: AppBadgeTone.Success }
                AppBadge { label: "warning"; tone: AppBadgeTone.Warning }
                AppBadge { label: "error"; tone: AppBadgeTone.Error }
                AppBadge { label: "size 9"; tone: AppBadgeTone.Info; fontSize: 9 }
            }
        }

        AppSection {
            width: parent.width
            title: "Statistics"

            Column {
                spacing: 12

                AppStatRow { stats: [ AppStat { label: "Transfers"; value: "42" } ] }
                AppStatRow {
                    stats: [
                        AppStat { label: "Sent"; value: "1.2 GB" },
                        AppStat { label: "Received"; value: "830 MB" },
                        AppStat { label: "Devices"; value: "3" }
                    ]
                }
            }
        }

        AppSection {
            width: parent.width
            title: "Hover components"

            Row {
                spacing: 12

                HoverWidget {
                    cornerRadius: Theme.borderRadiusSm
                    Caption { text: "hover widget"; padding: 8 }
                }
                HoverIconButton { icon: "\u2715"; tooltip: "Close" }
                HoverIconButton { icon: "\u270E"; tooltip: "Edit" }
            }
        }

        AppSection {
            width: parent.width
            title: "Standard controls"

            Column {
                spacing: 12

                Row {
                    spacing: 8
                    Button { objectName: "buttonFilled"; text: "Filled"; highlighted: true }
                    Button { text: "Pressed"; highlighted: true; down: true }
                    Button { text: "Disabled"; highlighted: true; enabled: false }
                    Button { objectName: "buttonTonal"; text: "Tonal" }
                    Button { text: "Pressed"; down: true }
                    Button { text: "Disabled"; enabled: false }
                    Button { text: "Flat"; flat: true }
                    Button { text: "Pressed"; flat: true; down: true }
                    Button { text: "Disabled"; flat: true; enabled: false }
                }
                Row {
                    spacing: 8
                    ToolButton { text: "Tool" }
                    ToolButton { text: "Checked"; checkable: true; checked: true }
                    ToolButton { text: "Pressed"; down: true }
                    ToolButton { text: "Disabled"; enabled: false }
                    ComboBox { width: 150; model: ["English", "Deutsch", "Español"] }
                    ComboBox { width: 150; model: ["Disabled"]; enabled: false }
                }
                Row {
                    spacing: 8
                    TextField { width: 150; placeholderText: "Placeholder" }
                    TextField { width: 150; text: "Some text" }
                    TextField { objectName: "fieldFocused"; width: 150; text: "Focused" }
                    TextField { width: 150; text: "abc"; validator: IntValidator {} }
                    TextField { width: 150; text: "Disabled"; enabled: false }
                    TextArea { width: 170; height: 52; text: "A text area\nwith two lines" }
                }
                Row {
                    spacing: 16
                    Switch { text: "Off" }
                    Switch { objectName: "switchOn"; text: "On"; checked: true }
                    Switch { text: "Disabled"; enabled: false }
                    Switch { text: "Disabled on"; enabled: false; checked: true }
                    CheckBox { text: "Unchecked" }
                    CheckBox { objectName: "checkChecked"; text: "Checked"; checked: true }
                    CheckBox { text: "Partial"; tristate: true; checkState: Qt.PartiallyChecked }
                    CheckBox { text: "Disabled"; enabled: false; checked: true }
                }
                Row {
                    spacing: 16
                    ProgressBar { objectName: "progressHalf"; width: 140; anchors.verticalCenter: parent.verticalCenter; value: 0.5 }
                    ProgressBar { width: 140; anchors.verticalCenter: parent.verticalCenter; indeterminate: true }
                    ProgressBar { width: 100; anchors.verticalCenter: parent.verticalCenter; value: 0.7; enabled: false }
                    BusyIndicator { objectName: "busy"; width: 32; height: 32; running: true }
                    RadioButton { objectName: "radioChecked"; text: "Chosen"; checked: true }
                    RadioButton { objectName: "radioPlain"; text: "Other" }
                    RadioButton { text: "Disabled"; enabled: false; checked: true }
                }
                Row {
                    spacing: 16
                    ItemDelegate { objectName: "delegateHighlighted"; width: 160; text: "Highlighted row"; highlighted: true }
                    ItemDelegate { width: 160; text: "Pressed row"; down: true }
                    ItemDelegate { width: 160; text: "Disabled row"; enabled: false }
                    ScrollView {
                        objectName: "scrollView"
                        width: 120
                        height: 60
                        ScrollBar.vertical.policy: ScrollBar.AlwaysOn
                        Column {
                            Repeater {
                                model: 8
                                Label { text: "Row " + (index + 1) }
                            }
                        }
                    }
                }
                Row {
                    spacing: 16

                    Flickable {
                        width: 180
                        height: 90
                        contentHeight: 300
                        clip: true
                        Column {
                            Repeater {
                                model: 12
                                Label { text: "Scrolled line " + (index + 1) }
                            }
                        }
                        ScrollBar.vertical: ScrollBar { objectName: "scrollBar"; policy: ScrollBar.AlwaysOn }
                    }
                    Item {
                        width: 200
                        height: 90
                        Button {
                            id: tipOwner
                            y: 50
                            text: "With a tooltip"
                            ToolTip { visible: true; text: "A tooltip" }
                        }
                    }
                    Item {
                        id: menuPlace
                        objectName: "menuPlace"
                        width: 200
                        height: 150
                        Menu {
                            id: galleryMenu
                            objectName: "galleryMenu"
                            MenuItem { text: "Cut" }
                            MenuItem { text: "Copy" }
                            MenuSeparator {}
                            MenuItem { text: "Checked"; checkable: true; checked: true }
                            MenuItem { text: "Disabled"; enabled: false }
                        }
                    }
                    Item {
                        width: 320
                        height: 150
                        Dialog {
                            objectName: "galleryDialog"
                            visible: true
                            modal: false
                            closePolicy: Popup.NoAutoClose
                            width: 300
                            title: "A dialog"
                            standardButtons: Dialog.Ok | Dialog.Cancel
                            Label { text: "Its body text." }
                        }
                    }
                }
            }
        }
    }
}
