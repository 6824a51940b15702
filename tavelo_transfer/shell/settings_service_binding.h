#pragma once

#include "features/app_settings/app_settings.h"

#include <QObject>

#include <optional>

namespace tavelo::lan {
class TransferService;
}

namespace tavelo::shell {

class EveryoneWindow;

// What the binding pushes, compared by value; pairedOnly is the effective mode: visiblePairedOnly and the
// visibility window not open.
struct SettingsBindingRecord {
    bool autoAcceptPaired = false;
    QString downloadDir;
    bool enableClipboardSync = false;
    bool isLoaded = false;
    bool pairedOnly = false;

    bool operator==(const SettingsBindingRecord&) const = default;
};

SettingsBindingRecord bindingRecordOf(const AppSettings& settings, bool windowOpen);

// Keeps the running transfer service in line with the settings for the life of the application.
//   SettingsServiceBinding binding(settings, window, service);   // pushes once the settings are loaded
//
// Runs at construction and, once the event loop is reached, after the record changed in any of its five fields
// (a theme or language change leaves it alone); changes made in one go (a visibility choice stores the setting,
// then opens the window) are pushed once, as they stand at the end. Nothing is pushed while the settings are not
// loaded. Each run pushes, in order: the download folder (only when not empty, so the folder start-up resolved stays
// otherwise), auto-accept, paired-only, then clipboard sync on or off. The service's operations do not fail.
class SettingsServiceBinding final : public QObject {
    Q_OBJECT
public:
    SettingsServiceBinding(
        SettingsNotifier& settings, EveryoneWindow& window, lan::TransferService& service, QObject* parent = nullptr);

    // The record of the last run.
    const SettingsBindingRecord& value() const { return *_last; }

private:
    void _schedule();
    void _update();
    void _push(const SettingsBindingRecord& record);

    SettingsNotifier& _settings;
    EveryoneWindow& _window;
    lan::TransferService& _service;
    std::optional<SettingsBindingRecord> _last;
    bool _scheduled = false;
};

} // namespace tavelo::shell
