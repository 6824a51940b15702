#pragma once

// Opens a web address in the user's browser (or whatever the desktop has for its scheme):
//
//     DesktopUrlOpener opener;
//     opener.open(QUrl("https://example.org/downloads"));   // false when the desktop had nothing to open it with
//
// QML reaches it as Providers.urlOpener; tests install one that records what it was asked to open.

#include <QObject>
#include <QUrl>

namespace tavelo {

class UrlOpener : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE virtual bool open(const QUrl& url) = 0;
};

// QDesktopServices::openUrl.
class DesktopUrlOpener final : public UrlOpener {
    Q_OBJECT
public:
    using UrlOpener::UrlOpener;
    bool open(const QUrl& url) override;
};

} // namespace tavelo
