#pragma once

#include <QString>

namespace tavelo::lan {

// Reasons a receiver gives in "transfer_decline" when its own system cannot take an offer; its own user is told the
// same, in their language.
inline const QString kDeclineNoFreeSpace = QStringLiteral("The receiver does not have enough free space");
inline const QString kDeclineNameTooLong = QStringLiteral("The receiver cannot keep a file name or path this long");

} // namespace tavelo::lan
