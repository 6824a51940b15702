#pragma once

// The USB screens' bridge between their domain rules and the localised texts.

#include "usb/domain/file_details.h"

#include <memory>

namespace tavelo::l10n {
class AppLocalizations;
}

namespace tavelo::usb::usb_l10n {

// The texts that FileDetails needs, in the language of `texts` (which its formatters keep).
FileDetailsText fileDetailsText(std::shared_ptr<const l10n::AppLocalizations> texts);

} // namespace tavelo::usb::usb_l10n
