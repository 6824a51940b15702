#pragma once

// Opens a web address in the user's browser (or whatever the desktop has for its scheme):
//
//     DesktopUrlOpener opener([](const QUrl& url) { ... tell the user that `url` could not be opened ... });
//     opener.open(QUrl("https://example.org/downloads"));   // false for an invalid address
//
// QML reaches it as Providers.urlOpener; tests install one that records what it was asked to open.

#include <QObject>
#include <QUrl>

#include <functional>

namespace tavelo {

class UrlOpener : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE virtual bool open(const QUrl& url) = 0;
};

// The desktop's openers (runOpeners with defaultOpeners, platform/file_manager.h), run in the background: open()
// answers at once, and `failed` hears of an address that none of them could open.
class DesktopUrlOpener final : public UrlOpener {
    Q_OBJECT
public:
    explicit DesktopUrlOpener(std::function<void(const QUrl&)> failed = {}, QObject* parent = nullptr);
    bool open(const QUrl& url) override;

private:
    std::function<void(const QUrl&)> _failed;
};

} // namespace tavelo
