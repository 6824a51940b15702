import QtQuick
import Tavelo.Kit as Kit
import Tavelo.App
import Tavelo.Pairing

// A pairing code to compare, as selectable monospaced text on a box of the page's tone; `code` empty shows the
// mask. The code comes from the other device's certificate and is shown as plain text.
Rectangle {
    id: root

    property string code

    objectName: "pairingCode"
    implicitWidth: codeText.implicitWidth + 32
    implicitHeight: codeText.implicitHeight + 24
    radius: Kit.Theme.borderRadiusSm
    color: Providers.tones ? Providers.tones.canvasTone : Kit.Theme.pageBackground

    TextEdit {
        id: codeText
        objectName: "pairingCodeText"
        anchors.centerIn: parent
        text: root.code !== "" ? root.code : PairingViews.maskedCode
        textFormat: TextEdit.PlainText
        readOnly: true
        selectByMouse: true
        selectByKeyboard: true
        horizontalAlignment: TextEdit.AlignHCenter
        font.family: "DejaVu Sans Mono"
        font.pixelSize: Kit.Theme.fontDisplay
        font.weight: Font.DemiBold
        font.letterSpacing: 3
        color: Kit.Theme.textPrimary
        selectionColor: Kit.Theme.primaryColor
        selectedTextColor: Kit.Theme.onPrimaryColor
    }
}
