/*
 * Recognises a Flatpak copy by its install kind; the cached form asks once per run.
 */
#include "flatpak.h"

namespace tavelo::shared {

bool runningAsFlatpak(const kit::InstallContext& context)
{
    return context.kind() == kit::InstallKind::linuxFlatpak;
}

bool flatpakProvider()
{
    static const bool flatpak = runningAsFlatpak();
    return flatpak;
}

} // namespace tavelo::shared
