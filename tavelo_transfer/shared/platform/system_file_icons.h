#pragma once

// The operating system's icons of file types, asked of the host over "tavelo/file_icons" and kept for the run.
//
//   SystemFileIcons& icons = SystemFileIcons::install(appMessenger);   // once, at start-up
//   const QString key = SystemFileIcons::keyFor(SystemFileIcons::extensionOf("Report.PDF"), false);  // "pdf"
//   if (auto image = icons.peek(key, 32)) ...                            // settled: show it at once
//   icons.resolve(key, 32, [](const IconOutcome& outcome) { ... });    // else ask (one host call per key and size)
//
// Results are kept per cache key "<key>@<device pixels>": the settled table is written once per key and never
// emptied. A lookup whose answer is no map, or whose PNG does not decode, fails: it is not settled and stays in the
// in-flight table, so later asks get the same failure without asking the host again. Runs on the UI thread only.

#include "channels/binary_messenger.h"
#include "channels/method_channel.h"

#include <QHash>
#include <QImage>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavelo::shared {

// What a lookup ends with: an image, none (the host has no icon), or a failure.
struct IconOutcome {
    bool failed = false;
    std::optional<QImage> image;

    static IconOutcome none() { return {}; }
    static IconOutcome failure() { return {true, std::nullopt}; }
    static IconOutcome of(QImage image) { return {false, std::move(image)}; }
};

class SystemFileIcons {
public:
    static inline const QString kChannel = QStringLiteral("tavelo/file_icons");
    using Done = std::function<void(const IconOutcome& outcome)>;

    explicit SystemFileIcons(BinaryMessenger& messenger);

    // The process's cache, made by install() (later calls return the same one); null before.
    static SystemFileIcons* instance();
    static SystemFileIcons& install(BinaryMessenger& messenger);

    // The text after the last ".", case kept; empty when there is none, or it is the first or the last character.
    static QString extensionOf(const QString& fileName);
    // "folder" for a folder; else the extension without one leading ".", in lower case.
    static QString keyFor(const QString& extension, bool isDirectory);
    // "<key>@<pixels>".
    static QString cacheKey(const QString& key, int pixels);

    // The settled image; none when absent or settled as none.
    std::optional<QImage> peek(const QString& key, int pixels) const;
    bool isSettled(const QString& key, int pixels) const;
    // Calls done with the result: at once (before returning) when settled or failed, else when the host answers.
    void resolve(const QString& key, int pixels, Done done);

    // The host's answer: {"png": bytes} or {"width", "height", "rgba": width × height × 4 bytes}. A map in neither
    // form is none; no map at all, or a PNG that does not decode, is a failure.
    static IconOutcome decode(const QVariant& answer);

private:
    struct Lookup {
        bool failed = false;
        std::vector<Done> waiters;
    };

    void _load(const QString& key, int pixels, Done done);
    void _finish(const QString& cacheKey, const IconOutcome& outcome);

    MethodChannel _channel;
    QHash<QString, std::shared_ptr<Lookup>> _inFlight;
    QHash<QString, std::optional<QImage>> _settled;
};

} // namespace tavelo::shared
