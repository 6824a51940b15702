#pragma once

// What the download dialog starts from, and which offered download it pre-selects.

#include "app_update/domain/app_version.h"
#include "app_update/domain/install_context.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tavelo::kit {

struct DownloadChoice {
    std::vector<DownloadInfo> downloads; // the offered files, in offer order
    std::optional<QString> defaultKey; // the key to pre-select
    QString folder; // where to save
};

// The key to pre-select among `offeredKeys`: the stored format (the key last used) while it is still offered, else
// the first offered key that this copy prefers; none for a copy whose updates the system manages.
std::optional<QString> defaultDownloadKey(
    const InstallContext& context, const QStringList& offeredKeys, const std::optional<QString>& storedFormat);

} // namespace tavelo::kit
