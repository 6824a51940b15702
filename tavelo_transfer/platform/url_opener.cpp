/*
 * Hands a web address to the desktop's openers in the background and reports back only when none
 * succeeds.
 */
#include "platform/url_opener.h"

#include "platform/file_manager.h"
#include "tavelo_platform_log.h"

#include <qcoro/qcorotask.h>

namespace tavelo {

DesktopUrlOpener::DesktopUrlOpener(std::function<void(const QUrl&)> failed, QObject* parent)
    : UrlOpener(parent)
    , _failed(std::move(failed))
{
}

bool DesktopUrlOpener::open(const QUrl& url)
{
    if (!url.isValid() || url.isEmpty())
        return false;
    // With `this` as context, the callback is dropped if this object is destroyed first; url is
    // captured by copy because open() has returned by then.
    QCoro::connect(runOpeners(defaultOpeners(), url.toString(QUrl::FullyEncoded), kOpenerTimeout), this,
        [this, url](const Result<bool>& opened) {
            if (opened.isOk() && opened.value())
                return;
            // toDisplayString leaves a password in the address out of the log.
            qCWarning(lcTaveloPlatform).noquote()
                << "[UrlOpener] could not open" << url.toDisplayString() << ":"
                << (opened.isOk() ? QStringLiteral("every opener failed") : QString::fromStdString(opened.error()));
            if (_failed)
                _failed(url);
        });
    // Means that the attempt has begun, not that it succeeded.
    return true;
}

} // namespace tavelo
