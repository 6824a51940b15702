#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace tavelo::shell {

// Every QML file the program opens by its address: the routes' pages, the shell's slots, the dialogs that C++
// opens and the root view. The one place that spells those addresses; C++ asks Pages::address, QML
// Providers.pageAddress (the enumeration is `Pages` of Tavelo.App).
//   registry.registerPage(QStringLiteral("/settings"), Pages::address(Pages::Settings));
//   Loader { source: Providers.pageAddress(Pages.AboutContent) }
namespace Pages {
Q_NAMESPACE
QML_ELEMENT

enum Id {
    Root,
    ConfirmDialog,
    SendToDeviceDialog,
    OpenFilesHost,
    DeviceRing,
    AddByAddressDialog,
    RingPanel,
    PairingRequestHost,
    PairingWaitingDialog,
    PairingRequestDialog,
    TransferDashboard,
    TransferCountChip,
    IncomingTransferDialog,
    Settings,
    AboutContent,
    Clipboard,
    SendTextDialog,
    Sharing,
    ShareLinkDialog,
    Explorer,
    Onboarding,
    AndroidExplorerHost,
    UpdateBar,
    RendererWarmup,
};
Q_ENUM_NS(Id)

// The file's address in the program's resources ("qrc:/qt/qml/<module path>/<file>.qml").
QUrl address(Id page);

} // namespace Pages

} // namespace tavelo::shell
