#pragma once

#include "app_update/presentation/update_view_models.h"

#include <QStringList>

#include <vector>

namespace tavelo::test {

// The buttons' keys in their order, a filled button's marked with "*".
inline QStringList keysOf(const std::vector<kit::UpdateButton>& buttons)
{
    QStringList keys;
    for (const kit::UpdateButton& b : buttons)
        keys << b.key + (b.filled ? "*" : "");
    return keys;
}

} // namespace tavelo::test
