/*
 * Turns device enums into texts for display. Types and statuses are looked up in the localized
 * texts passed in, while system names come from OsMark, so they are spelled in one place. Whatever
 * has no name of its own ends at commonUnknown().
 */
#include "device_labels.h"

#include "app_localizations.h"
#include "device_avatar.h"

namespace tavelo::shell {

QString DeviceTypeLabel::labelOf(lan::DeviceType type, const l10n::AppLocalizations& texts)
{
    using lan::DeviceType;
    switch (type) {
    case DeviceType::desktop:
        return texts.deviceTypeDesktop();
    case DeviceType::laptop:
        return texts.deviceTypeLaptop();
    case DeviceType::phone:
        return texts.deviceTypePhone();
    case DeviceType::tablet:
        return texts.deviceTypeTablet();
    case DeviceType::unknown:
        break;
    }
    return texts.commonUnknown();
}

QString DeviceStatusLabel::labelOf(lan::DeviceStatus status, const l10n::AppLocalizations& texts)
{
    using lan::DeviceStatus;
    switch (status) {
    case DeviceStatus::discovered:
        return texts.deviceStatusDiscovered();
    case DeviceStatus::paired:
        return texts.deviceStatusPaired();
    case DeviceStatus::transferring:
        return texts.deviceStatusTransferring();
    case DeviceStatus::sharing:
        return texts.deviceStatusSharing();
    case DeviceStatus::offline:
        return texts.deviceStatusOffline();
    }
    // Reached only by a value outside the listed statuses. The switch has no default, so compilers
    // can warn when a new status is not handled.
    return texts.commonUnknown();
}

QString DeviceOsLabel::labelOf(lan::DeviceOS os, const l10n::AppLocalizations& texts)
{
    // The brightness affects only the brand colour, so false serves for the label in either theme.
    const QString label = OsMark::of(os, false).label;
    return label.isEmpty() ? texts.commonUnknown() : label;
}

} // namespace tavelo::shell
