#pragma once

#include "app_localizations.h"

#include <QString>

namespace tavelo::usb::test {

// The English texts, which what the USB section and the mount controls show is compared with.
inline const auto kEnglish = l10n::lookupAppLocalizations(QStringLiteral("en"));

} // namespace tavelo::usb::test
