#pragma once

// Values the ring's rule and drawing tests share.
#include "services/records/models.h"

#include <QString>

#include <numbers>

namespace tavelo::test {

constexpr double kPi = std::numbers::pi;

// A device named by its id, in the given state, with no address.
inline lan::DeviceInfo device(const QString& id, lan::DeviceStatus status)
{
    return lan::DeviceInfo{.id = id, .name = id, .status = status};
}

} // namespace tavelo::test
