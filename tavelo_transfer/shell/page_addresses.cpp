/*
 * Turns page ids into resource addresses through a table indexed by the id's number. A
 * compile-time check proves that each row stands at its own id's position, which lets address()
 * index directly instead of searching. The table's size comes from RendererWarmup, so that id has
 * to remain the last of the enumeration, and a new page needs its id and its row at the same
 * position.
 */
#include "shell/page_addresses.h"

#include <array>
#include <utility>

namespace tavelo::shell::Pages {

namespace {
// The module folder under qrc:/qt/qml and the file, one row per page in the order of Id.
constexpr std::array<std::pair<Id, const char*>, RendererWarmup + 1> kPageFiles{{
    {Root, "Tavelo/App/TaveloTransferApp.qml"},
    {ConfirmDialog, "Tavelo/App/ConfirmDialog.qml"},
    {SendToDeviceDialog, "Tavelo/App/SendToDeviceDialog.qml"},
    {OpenFilesHost, "Tavelo/App/OpenFilesHost.qml"},
    {DeviceRing, "Tavelo/DeviceRing/DeviceRingView.qml"},
    {AddByAddressDialog, "Tavelo/DeviceRing/AddByAddressDialog.qml"},
    {RingPanel, "Tavelo/RingPanels/RingPanel.qml"},
    {PairingRequestHost, "Tavelo/Pairing/PairingRequestHost.qml"},
    {PairingWaitingDialog, "Tavelo/Pairing/PairingWaitingDialog.qml"},
    {PairingRequestDialog, "Tavelo/Pairing/PairingRequestDialog.qml"},
    {TransferDashboard, "Tavelo/Transfer/TransferDashboard.qml"},
    {TransferCountChip, "Tavelo/Transfer/TransferCountChip.qml"},
    {IncomingTransferDialog, "Tavelo/Transfer/IncomingTransferDialog.qml"},
    {Settings, "Tavelo/Settings/SettingsView.qml"},
    {AboutContent, "Tavelo/About/AboutContent.qml"},
    {Clipboard, "Tavelo/Clipboard/ClipboardView.qml"},
    {SendTextDialog, "Tavelo/Clipboard/SendTextDialog.qml"},
    {Sharing, "Tavelo/Sharing/SharingView.qml"},
    {ShareLinkDialog, "Tavelo/Sharing/ShareLinkDialog.qml"},
    {Explorer, "Tavelo/Explorer/FileExplorerView.qml"},
    {Onboarding, "Tavelo/Onboarding/OnboardingPage.qml"},
    {AndroidExplorerHost, "Tavelo/Usb/AndroidExplorerHost.qml"},
    {UpdateBar, "Tavelo/AppUpdate/TransferUpdateBar.qml"},
    {RendererWarmup, "Tavelo/App/RendererWarmup.qml"},
}};

// A forgotten row fails here too: the array's unfilled end holds id 0, which does not match its
// index, such as 23.
constexpr bool pageRowsFollowIds()
{
    for (std::size_t i = 0; i < kPageFiles.size(); ++i) {
        if (std::size_t(kPageFiles[i].first) != i)
            return false;
    }
    return true;
}
static_assert(pageRowsFollowIds(), "one row per page, in the order of Pages::Id");
} // namespace

QUrl address(Id page)
{
    // The unsigned cast turns a negative id into a huge number, so the one comparison below covers
    // both ends. Settings is 13 and gives "qrc:/qt/qml/Tavelo/Settings/SettingsView.qml".
    const auto index = std::size_t(page);
    if (index >= kPageFiles.size())
        return {};
    return QUrl(QStringLiteral("qrc:/qt/qml/") + QLatin1String(kPageFiles[index].second));
}

} // namespace tavelo::shell::Pages
