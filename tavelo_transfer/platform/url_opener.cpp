#include "platform/url_opener.h"

#include <QDesktopServices>

namespace tavelo {

bool DesktopUrlOpener::open(const QUrl& url)
{
    return url.isValid() && QDesktopServices::openUrl(url);
}

} // namespace tavelo
