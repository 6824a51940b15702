#pragma once

#include "platform/url_opener.h"

#include <QStringList>

namespace tavelo::test {

// Keeps the addresses it was asked to open, in order, instead of starting a browser.
class RecordingUrlOpener final : public UrlOpener {
    Q_OBJECT
    Q_PROPERTY(QStringList opened MEMBER opened NOTIFY openedChanged)
public:
    bool open(const QUrl& url) override
    {
        opened << url.toString();
        Q_EMIT openedChanged();
        return true;
    }
    Q_INVOKABLE void clear()
    {
        opened.clear();
        Q_EMIT openedChanged();
    }

    QStringList opened;

Q_SIGNALS:
    void openedChanged();
};

} // namespace tavelo::test
