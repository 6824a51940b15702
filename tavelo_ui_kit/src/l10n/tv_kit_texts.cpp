/*
 * Returns the installed table unchanged, or an English one that is built on first need and then
 * shared.
 */
#include "l10n/tv_kit_texts.h"

namespace tavelo::l10n {

std::shared_ptr<const TvKitLocalizations> tvKitTextsOrEnglish(std::shared_ptr<const TvKitLocalizations> installed)
{
    if (installed) {
        return installed;
    }
    static const std::shared_ptr<const TvKitLocalizations> english = std::make_shared<const TvKitLocalizationsEn>();
    return english;
}

} // namespace tavelo::l10n
