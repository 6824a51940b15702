/*
 * Finds where a name's extension starts and trims typed names: "a.tar.gz" selects 5 characters.
 */
#include "usb_view_rules.h"

namespace tavelo::usb {

int nameSelectionLength(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return int(dot <= 0 ? name.size() : dot);
}

QString submittedName(const QString& text)
{
    return text.trimmed();
}

} // namespace tavelo::usb
