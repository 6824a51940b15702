#pragma once

#include <QString>

#include <optional>

namespace tavelo::shell {

// The application's own version and build number, filled once at start-up; absent until then, and absent
// when the package information gives an empty text.
class AppVersion {
public:
    static const std::optional<QString>& version() { return _version; }
    static const std::optional<QString>& buildNumber() { return _buildNumber; }

    // Fills both values from the package information once; later calls do nothing.
    static void resolve(const QString& version, const QString& buildNumber);

private:
    static inline std::optional<QString> _version;
    static inline std::optional<QString> _buildNumber;
};

} // namespace tavelo::shell
