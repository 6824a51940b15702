#pragma once

// The engine's and the holders' types that Providers hands to QML, described to QML from the shell's module
// (Tavelo.App): their modules are no QML modules. QML reads them and never makes them; the texts can be named in a
// declaration, `readonly property AppTexts t: Providers.texts`, so that a misspelt text is a lint finding.

#include "app_localizations_qml.h"
#include "features/device_ring/device_ring_notifier.h"
#include "features/history/history_notifier.h"
#include "features/transfer/transfer_notifier.h"
#include "platform/url_opener.h"
#include "services/transfer_service.h"

#include <QtQml/qqml.h>

namespace tavelo::shell {

struct TransferServiceQmlType {
    Q_GADGET
    QML_FOREIGN(tavelo::lan::TransferService)
    QML_ANONYMOUS
};

struct AppTextsQmlType {
    Q_GADGET
    QML_FOREIGN(tavelo::l10n::AppLocalizationsQml)
    QML_NAMED_ELEMENT(AppTexts)
    QML_UNCREATABLE("The texts come from Providers.texts.")
};

struct TransferNotifierQmlType {
    Q_GADGET
    QML_FOREIGN(tavelo::transfer::TransferNotifier)
    QML_ANONYMOUS
};

struct TransferSummaryQmlType {
    Q_GADGET
    QML_FOREIGN(tavelo::transfer::TransferSummaryModel)
    QML_ANONYMOUS
};

struct HistoryNotifierQmlType {
    Q_GADGET
    QML_FOREIGN(tavelo::history::HistoryNotifier)
    QML_ANONYMOUS
};

struct DeviceRingNotifierQmlType {
    Q_GADGET
    QML_FOREIGN(tavelo::ring::DeviceRingNotifier)
    QML_ANONYMOUS
};

struct UrlOpenerQmlType {
    Q_GADGET
    QML_FOREIGN(tavelo::UrlOpener)
    QML_ANONYMOUS
};

} // namespace tavelo::shell
