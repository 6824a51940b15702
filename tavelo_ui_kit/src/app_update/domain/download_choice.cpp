/*
 * Picks the default download key: none when the system manages updates, else the stored format if
 * still offered, else the first offered key in the context's preference order.
 */
#include "app_update/domain/download_choice.h"

namespace tavelo::kit {

std::optional<QString> defaultDownloadKey(
    const InstallContext& context, const QStringList& offeredKeys, const std::optional<QString>& storedFormat)
{
    if (context.updatesManagedBySystem())
        return std::nullopt;
    if (storedFormat && offeredKeys.contains(*storedFormat))
        return storedFormat;
    for (const QString& key : context.defaultKeyPreference()) {
        if (offeredKeys.contains(key))
            return key;
    }
    return std::nullopt;
}

} // namespace tavelo::kit
