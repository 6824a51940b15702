import QtQuick
import QtQuick.Controls
import QtQml.Models
import Tavelo.Kit
import Tavelo.App
import Tavelo.Settings
import Tavelo.Onboarding

// The first-run flow at "/onboarding", outside the shell: the title bar, "Skip" at the top right, the five steps
// as horizontal pages and the bottom bar (Back, the step indicator, Next). Every visit starts on Welcome. A press
// anywhere outside a focused name field first takes the focus away, which commits the name, then goes on to what
// was pressed.
Rectangle {
    id: root

    property int index: 0
    readonly property AppTexts texts: Providers.texts
    readonly property alias pages: pages

    function nextPage() {
        if (index < OnboardingRules.stepCount - 1)
            pages.incrementCurrentIndex()
    }
    function prevPage() {
        if (index > 0)
            pages.decrementCurrentIndex()
    }
    function finish() {
        Providers.onboarding.complete()
        if (root.visible && Providers.router.location === "/onboarding")
            Providers.router.go("/")
    }
    // Takes the keyboard focus from a name field that the press at (x, y) of the page misses.
    function pressedAt(x, y) {
        const focused = root.Window.activeFocusItem
        if (!focused || typeof focused.commitOnTapOutside !== "function")
            return
        if (!focused.contains(focused.mapFromItem(root, x, y))) {
            root.forceActiveFocus()
            focused.commitOnTapOutside()
        }
    }

    objectName: "onboardingPage"
    color: Providers.tones.canvasTone

    CustomTitleBar {
        id: titleBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: root.texts.onboardingTitleBar
    }

    ListView {
        id: pages
        objectName: "onboardingPages"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: titleBar.bottom
        anchors.topMargin: 44
        anchors.bottom: bottomBar.top
        orientation: ListView.Horizontal
        snapMode: ListView.SnapOneItem
        highlightRangeMode: ListView.StrictlyEnforceRange
        highlightMoveDuration: 300
        boundsBehavior: Flickable.StopAtBounds
        interactive: false
        clip: true
        currentIndex: 0
        onCurrentIndexChanged: root.index = currentIndex
        model: ObjectModel {
            WelcomeStep {
                width: pages.width
                height: pages.height
                onNext: root.nextPage()
            }
            NetworkStep {
                width: pages.width
                height: pages.height
                onNext: root.nextPage()
            }
            AppearanceStep {
                width: pages.width
                height: pages.height
                onNext: root.nextPage()
            }
            PreferencesStep {
                width: pages.width
                height: pages.height
                onNext: root.nextPage()
            }
            ReadyStep {
                width: pages.width
                height: pages.height
                onFinish: root.finish()
            }
        }
    }

    Button {
        id: skip
        objectName: "onboarding-skip"
        anchors.right: parent.right
        anchors.top: titleBar.bottom
        anchors.rightMargin: 16
        anchors.topMargin: 8
        flat: true
        text: root.texts.commonSkip
        enabled: OnboardingRules.skipActive(root.index)
        opacity: enabled ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 300 } }
        onClicked: root.finish()
    }

    Item {
        id: bottomBar
        objectName: "onboardingBottomBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 72

        Item {
            id: leftSlot
            anchors.left: parent.left
            anchors.leftMargin: 24
            anchors.verticalCenter: parent.verticalCenter
            width: 140
            height: 40

            Button {
                objectName: "onboarding-back"
                visible: OnboardingRules.backShown(root.index)
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                flat: true
                text: "\u2190  " + root.texts.commonBack
                onClicked: root.prevPage()
            }
        }
        StepIndicator {
            anchors.centerIn: parent
            count: OnboardingRules.stepCount
            current: root.index
        }
        Item {
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.verticalCenter: parent.verticalCenter
            width: leftSlot.width
            height: 40

            Button {
                objectName: "onboarding-next"
                visible: OnboardingRules.nextShown(root.index)
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                flat: true
                text: root.texts.commonNext + "  \u2192"
                onClicked: root.nextPage()
            }
        }
    }

    // Sees every press first and lets it go on.
    MouseArea {
        anchors.fill: parent
        z: 1000
        acceptedButtons: Qt.AllButtons
        onPressed: (mouse) => {
            root.pressedAt(mouse.x, mouse.y)
            mouse.accepted = false
        }
    }
}
