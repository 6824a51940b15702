#pragma once

#include "channels/method_channel.h"

#include <QStringList>

#include <optional>

namespace tavelo::host {

// The host's side of "tavelo/open_files": paths of files opened with the application are queued until the
// App first asks "pending", and from then on pushed at once with "open".
class OpenFiles {
public:
    static inline const QString kChannel = QStringLiteral("tavelo/open_files");

    OpenFiles() = default;
    ~OpenFiles();
    OpenFiles(const OpenFiles&) = delete;
    OpenFiles& operator=(const OpenFiles&) = delete;

    void attach(BinaryMessenger& messenger);
    // One batch of paths: pushed with "open" (reply ignored) when the App listens, else appended to the queue.
    void receive(const QStringList& paths);

    const QStringList& pending() const { return _pending; }
    bool appListening() const { return _appListening; }

private:
    std::optional<MethodChannel> _channel;
    QStringList _pending;
    bool _appListening = false;
};

// Items that a launch hands over to be opened, split as the application takes them: file URLs become their
// local paths, other URLs ("scheme:...") are links, and everything else is passed on as given.
struct OpenedItems {
    QStringList paths;
    QStringList links;
};
OpenedItems splitOpenedItems(const QStringList& items);

} // namespace tavelo::host
