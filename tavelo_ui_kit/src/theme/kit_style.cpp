#include "theme/kit_style.h"

#include <QQuickStyle>

namespace tavelo::kit {

void useKitStyle()
{
    QQuickStyle::setStyle(kKitStyle);
}

} // namespace tavelo::kit
