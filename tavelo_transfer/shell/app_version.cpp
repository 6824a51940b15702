/*
 * Keeps the first non-empty version it is given; an empty one changes nothing, so a later call can
 * still fill both values.
 */
#include "app_version.h"

namespace tavelo::shell {

void AppVersion::resolve(const QString& version, const QString& buildNumber)
{
    if (_version || version.isEmpty())
        return;
    _version = version;
    _buildNumber = buildNumber.isEmpty() ? std::nullopt : std::optional(buildNumber);
}

} // namespace tavelo::shell
