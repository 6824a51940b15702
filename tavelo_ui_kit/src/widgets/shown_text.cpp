#include "widgets/shown_text.h"

#include "platform/visible_controls.h"

namespace tavelo::kit {

QString ShownText::of(const QString& text) const
{
    return withVisibleControls(text);
}

} // namespace tavelo::kit
