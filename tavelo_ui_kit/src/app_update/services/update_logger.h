#pragma once

#include <QString>

#include <functional>

namespace tavelo::kit {

// The application's update logger: level ("info", "warning", "error"), message and tag ("AppUpdate", "Update").
// It never fails.
using UpdateLogger = std::function<void(const QString& level, const QString& message, const QString& tag)>;

} // namespace tavelo::kit
