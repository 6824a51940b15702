#pragma once

// The ring page's actions on devices and the panels' reach to the rest of the App, as the QML singleton
// `RingPanelViews` of Tavelo.RingPanels. The objects come from the installed Providers (`ring`, `service`,
// `texts`, `router`); the application (or a test) installs what Providers does not hold before the views load:
//   RingPanelViews::install({.picker = picker, .browse = [&](const QString& id) { explorer.selectDevice(id); }});
//
// Sending: with nothing selected and no device on the ring, the warning "No device selected or available" and no
// picker; else the picked paths go to the selected device, or to the first one of the ring. A picker that cannot
// ask (no portal) answers `pickerUnavailable` so that the view opens Qt Quick's own dialog. Each send posts
// "Sending <n> files..." and, when it fails, "Send failed: <error>". Removing posts "Device removed" only when the
// pairing is gone, else the holder's "Remove failed: <error>". Notices are the kit's (AppNotification).

#include "services/records/models.h"

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class QJSEngine;
class QQmlEngine;

namespace tavelo::l10n {
class AppLocalizations;
}
namespace tavelo::lan {
class TransferService;
}
namespace tavelo::sharing {
class FilePicker;
}

namespace tavelo::ring {
class DeviceRingNotifier;
}

namespace tavelo::ring::panels {

class RingPanelViews : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The system's fixed-pitch font, for addresses, fingerprints and ids.
    Q_PROPERTY(QString monoFamily READ monoFamily CONSTANT)
public:
    struct Hooks {
        // The system's file picker; the desktop portal when none.
        std::shared_ptr<sharing::FilePicker> picker;
        // Shows a device's shared folders in the file explorer (its holder's selectDevice); "/explorer" follows.
        std::function<void(const QString& deviceId)> browse;
    };

    using QObject::QObject;

    static void install(Hooks hooks);
    static RingPanelViews* create(QQmlEngine*, QJSEngine*);

    // The objects of the installed Providers; null when not there.
    static DeviceRingNotifier* ring();
    static lan::TransferService* service();
    // The App's texts in the current language (English without Providers).
    static std::shared_ptr<const l10n::AppLocalizations> texts();

    static QString monoFamily();

    // The width of an info row's label column for every label the panel may show.
    Q_INVOKABLE int labelWidthFor(const QStringList& labels, const QFont& font, double textScale = 1.0) const;

    // Pick files and send them (the device panel's "Send Files").
    Q_INVOKABLE void pickAndSendFiles();
    // Files picked in Qt Quick's dialog after `pickerUnavailable`: to the selected device, else the first one.
    Q_INVOKABLE void sendPicked(const QStringList& pathsOrUrls);
    // Sends paths to one device (also for files dropped on the ring or on a node).
    Q_INVOKABLE void sendFiles(const QString& deviceId, const QStringList& paths);
    Q_INVOKABLE void removePairedDevice(const QString& deviceId);
    // The explorer shows the device's shared folders, then the route "/explorer".
    Q_INVOKABLE void browseDeviceFiles(const QString& deviceId);
    // Starts pairing from this computer. The pairing dialog replaces this when it is there.
    Q_INVOKABLE void pairDevice(const QString& deviceId);

    // The target of a send from the panel: the selected device, else the first of the ring; none on an empty ring.
    static std::optional<QString> sendTarget(const DeviceRingNotifier& ring);

Q_SIGNALS:
    // The picker could not ask; the view shows its own dialog and hands the result to sendPicked.
    void pickerUnavailable();
    // After each removal, with its outcome (the notice is posted already).
    void removeFinished(const QString& deviceId, bool success);
};

} // namespace tavelo::ring::panels
