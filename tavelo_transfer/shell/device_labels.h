#pragma once

#include "services/records/models.h"

#include <QString>

namespace tavelo::l10n {
class AppLocalizations;
}

namespace tavelo::shell {

// The names of device types and statuses in the texts' language; systems keep their own names in every
// language, and an unknown one reads as the texts' "Unknown".
struct DeviceTypeLabel {
    static QString labelOf(lan::DeviceType type, const l10n::AppLocalizations& texts);
};
struct DeviceStatusLabel {
    static QString labelOf(lan::DeviceStatus status, const l10n::AppLocalizations& texts);
};
struct DeviceOsLabel {
    static QString labelOf(lan::DeviceOS os, const l10n::AppLocalizations& texts);
};

} // namespace tavelo::shell
