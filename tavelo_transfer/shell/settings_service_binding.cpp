/*
 * Carries the settings and the state of the visibility window over to the transfer service. A
 * change signal from either source goes through _schedule, which queues one _update; that builds a
 * fresh record, compares it with the last and hands it to _push.
 */
#include "shell/settings_service_binding.h"

#include "services/transfer_service.h"
#include "shell/visibility_window.h"

namespace tavelo::shell {

SettingsBindingRecord bindingRecordOf(const AppSettings& settings, bool windowOpen)
{
    return {.autoAcceptPaired = settings.autoAcceptPaired,
        .downloadDir = settings.downloadDir,
        .enableClipboardSync = settings.enableClipboardSync,
        .isLoaded = settings.isLoaded,
        .pairedOnly = settings.visiblePairedOnly && !windowOpen};
}

SettingsServiceBinding::SettingsServiceBinding(
    SettingsNotifier& settings, EveryoneWindow& window, lan::TransferService& service, QObject* parent)
    : QObject(parent)
    , _settings(settings)
    , _window(window)
    , _service(service)
{
    connect(&_settings, &SettingsNotifier::stateChanged, this, &SettingsServiceBinding::_schedule);
    connect(&_window, &EveryoneWindow::stateChanged, this, &SettingsServiceBinding::_schedule);
    // Called directly, not queued, so value() has a record to dereference as soon as the
    // constructor returns.
    _update();
}

void SettingsServiceBinding::_schedule()
{
    if (std::exchange(_scheduled, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the update, so that a change signalled during the push queues another
            // run.
            _scheduled = false;
            _update();
        },
        Qt::QueuedConnection);
}

void SettingsServiceBinding::_update()
{
    const SettingsBindingRecord record = bindingRecordOf(_settings.state(), _window.isOpen());
    if (_last && *_last == record)
        return;
    // Kept even when not loaded; once isLoaded turns true the records differ, so the loaded
    // settings are pushed.
    _last = record;
    if (record.isLoaded)
        _push(record);
}

void SettingsServiceBinding::_push(const SettingsBindingRecord& record)
{
    if (!record.downloadDir.isEmpty())
        _service.setDownloadDir(record.downloadDir);
    _service.setAutoAcceptPaired(record.autoAcceptPaired);
    _service.setPairedOnly(record.pairedOnly);
    // Both complete at once; the task may be dropped.
    if (record.enableClipboardSync)
        (void)_service.enableClipboardSync();
    else
        (void)_service.disableClipboardSync();
}

} // namespace tavelo::shell
