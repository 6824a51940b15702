#pragma once

#include "tv_kit_localizations.h"

#include <memory>

namespace tavelo::l10n {

// The kit's texts for a part of the view tree: the table installed there, or English where none is installed
// (toasts and the updater's notice are shown in places that may have no table).
std::shared_ptr<const TvKitLocalizations> tvKitTextsOrEnglish(std::shared_ptr<const TvKitLocalizations> installed);

} // namespace tavelo::l10n
