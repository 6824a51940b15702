#pragma once

// The update screens' texts from the application's texts of one language.
//
//   const kit::UpdateLabels labels = buildTransferUpdateLabels(l10n::lookupAppLocalizations("de"));

#include "app_update/presentation/update_labels.h"

#include <memory>

namespace tavelo::l10n {
class AppLocalizations;
}

namespace tavelo::app_update {

// The text functions keep the texts alive.
kit::UpdateLabels buildTransferUpdateLabels(std::shared_ptr<const l10n::AppLocalizations> texts);

} // namespace tavelo::app_update
