#pragma once

#include <QString>

namespace tavelo::test {

// The id of the peer the collaborator under test talks to.
inline const QString kPeer = QStringLiteral("0123456789abcdef");

// The fingerprint of this device's own certificate.
inline const QString kOurFingerprint = QString(64, u'a');

} // namespace tavelo::test
