#pragma once

// The USB screens' bridge between their domain rules and the localised texts: why a phone cannot be used, why its
// drive did not mount, and the texts of a file's details.
//
//   const UnavailableText note = describeAdbUnavailable(AdbAvailability::deviceUnauthorized, *texts);
//   alert->setProperty("tone", note.tone); ... note.title, note.detail
//   const QString why = describeMountFailure(failure, *texts);

#include "app_localizations.h"
#include "theme/component_style.h"
#include "usb/domain/adb_availability.h"
#include "usb/domain/file_details.h"
#include "usb/domain/mount_failure.h"

#include <QString>

#include <memory>
#include <optional>

namespace tavelo::usb {

// The command that installs the udev rule which lets this user open phones over USB (one line, the same in every
// language).
inline constexpr QLatin1String kUdevRuleCommand{
    "sudo rm -f /etc/udev/rules.d/51-tavelo-android.rules && echo 'SUBSYSTEM==\"usb\", "
    "ENV{ID_USB_INTERFACES}==\"*:ff4201:*\", TAG+=\"uaccess\"' | sudo tee /etc/udev/rules.d/60-tavelo-android.rules "
    "&& sudo udevadm control --reload && sudo udevadm trigger"};

struct UnavailableText {
    kit::AppAlertTone::Value tone = kit::AppAlertTone::Warning;
    QString title;
    QString detail;

    bool operator==(const UnavailableText&) const = default;
};

// The note for a phone that cannot be opened; the generic "Unavailable" texts for ready and for none.
UnavailableText describeAdbUnavailable(
    std::optional<AdbAvailability> availability, const l10n::AppLocalizations& texts);

// The text of a failed mount: the failure's own detail for the kinds that carry one (finderRefused, netUseFailed,
// gioFailed, unexpected), else the kind's standard text.
QString describeMountFailure(const MountFailure& failure, const l10n::AppLocalizations& texts);

} // namespace tavelo::usb

namespace tavelo::usb::usb_l10n {

// The texts that FileDetails needs, in the language of `texts` (which its formatters keep).
FileDetailsText fileDetailsText(std::shared_ptr<const l10n::AppLocalizations> texts);

} // namespace tavelo::usb::usb_l10n
