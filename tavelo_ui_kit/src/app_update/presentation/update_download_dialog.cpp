/*
 * Carries the download dialog from opening to a started download: load() fetches the choice and
 * pre-selects key and folder, select() and chooseFolder() change them, and start() probes the
 * folder before handing the download to the controller. Each coroutine takes a QPointer to the
 * dialog before it suspends and tests _gone() on resuming, because the dialog may be closed or
 * destroyed meanwhile. start() goes through canStart(), so a load has to succeed first.
 */
#include "app_update/presentation/update_download_dialog.h"

#include "app_update/presentation/update_dialog_rules.h"

#include <QDebug>

namespace tavelo::kit {

UpdateDownloadDialogState::UpdateDownloadDialogState(AppUpdateController* controller, UpdateLabels labels,
    UpdateFolderPicker pickFolder, std::function<void(const QString&)> debugLog, QObject* parent)
    : QObject(parent)
    , _controller(controller)
    , _labels(std::move(labels))
    , _pickFolder(std::move(pickFolder))
    , _debugLog(std::move(debugLog))
{
    if (!_debugLog)
        _debugLog = [](const QString& line) { qDebug().noquote() << line; };
}

QCoro::Task<void> UpdateDownloadDialogState::load()
{
    if (!_controller || _controller->state().updatesManagedBySystem)
        co_return;
    QPointer<UpdateDownloadDialogState> self(this);
    QPointer<AppUpdateController> controller = _controller;
    try {
        DownloadChoice choice = co_await controller->downloadChoice();
        if (_gone(self))
            co_return;
        // Key and folder are copied out before the move below, since a moved-from choice could no
        // longer supply them.
        _selectedKey = choice.defaultKey;
        _folder = choice.folder;
        _choice = std::move(choice);
    } catch (...) {
        if (_gone(self))
            co_return;
        // A stored load error ends loading() and keeps canStart() false.
        _loadError = describeUpdateError(std::current_exception());
    }
    Q_EMIT changed();
}

void UpdateDownloadDialogState::select(const std::optional<QString>& key)
{
    if (!key || _closed)
        return;
    // The key isn't checked against the offered downloads here; start() looks it up and gives
    // false when no download has it.
    _selectedKey = key;
    Q_EMIT changed();
}

QCoro::Task<void> UpdateDownloadDialogState::chooseFolder()
{
    if (_closed || !_pickFolder)
        co_return;
    QPointer<UpdateDownloadDialogState> self(this);
    // The copy lives in the coroutine's frame, so the callable and its captures outlast the wait
    // even if the dialog is destroyed while the picker is open.
    const UpdateFolderPicker pick = _pickFolder;
    try {
        const std::optional<QString> chosen = co_await pick(_labels.chooseFolder, _folder.value_or(QString()));
        if (_gone(self))
            co_return;
        // A cancelled pick or an empty text keeps the previous folder together with its error; a
        // new folder drops the error, which spoke of the old one.
        if (chosen && !chosen->isEmpty()) {
            _folder = chosen;
            _folderError.reset();
        }
        _pickerUnavailable = false;
    } catch (...) {
        if (_gone(self))
            co_return;
        _debugLog(QStringLiteral("[UpdateDownloadDialog] folder picker failed: ")
            + describeUpdateError(std::current_exception()));
        _pickerUnavailable = true;
    }
    Q_EMIT changed();
}

bool UpdateDownloadDialogState::canStart() const
{
    // _starting blocks a second start while the folder is being probed. The folder itself isn't
    // tested here but in start().
    return !_closed && !_loadError && _choice && _selectedKey && !_starting;
}

QCoro::Task<bool> UpdateDownloadDialogState::start()
{
    if (!canStart() || !_folder || !_controller)
        co_return false;
    const DownloadInfo* chosen = nullptr;
    for (const DownloadInfo& download : _choice->downloads) {
        if (download.platform == *_selectedKey) {
            chosen = &download;
            break;
        }
    }
    if (!chosen)
        co_return false;
    // Copied because `chosen` points into _choice, which may be replaced or destroyed during the
    // wait below.
    const DownloadInfo info = *chosen;
    const QString folder = *_folder;
    _starting = true;
    Q_EMIT changed();
    QPointer<UpdateDownloadDialogState> self(this);
    QPointer<AppUpdateController> controller = _controller;
    bool writable = false;
    try {
        writable = co_await controller->folderIsWritable(folder);
    } catch (...) {
        // A probe that throws counts as a folder that can't be written, so the user gets the same
        // folder error.
        writable = false;
    }
    if (_gone(self) || !controller)
        co_return false;
    if (!writable) {
        _starting = false;
        _folderError = _labels.folderNotWritable(folder);
        Q_EMIT changed();
        co_return false;
    }
    // The download runs on by itself; its progress and outcome show through the controller's state.
    auto running = controller->download(info, folder);
    // _starting stays true after success, so canStart() refuses another start for as long as this
    // dialog lives.
    co_return true;
}

void UpdateDownloadDialogState::close()
{
    // Nothing is cancelled here; a suspended operation finds the flag through _gone() when it
    // resumes.
    _closed = true;
}

QVariantList UpdateDownloadDialogState::formats() const
{
    QVariantList list;
    if (!_choice)
        return list;
    for (const DownloadInfo& download : _choice->downloads) {
        list.append(QVariantMap{{"key", download.platform}, {"label", formatLabel(download.platform, _labels)},
            {"subtitle", formatSubtitle(download)}});
    }
    return list;
}

QString UpdateDownloadDialogState::title() const
{
    if (managed())
        return _labels.checkForUpdates;
    const AppUpdateState state = _controller ? _controller->state() : AppUpdateState();
    return _labels.downloadDialogTitle(state.availableUpdate ? state.availableUpdate->version : QString());
}

QVariantMap UpdateDownloadDialogState::texts() const
{
    return {{"failedTitle", _labels.failedTitle}, {"formatSectionTitle", _labels.formatSectionTitle},
        {"saveInSectionTitle", _labels.saveInSectionTitle}, {"chooseFolder", _labels.chooseFolder},
        {"folderPickerUnavailable", _labels.folderPickerUnavailable}, {"cancel", _labels.cancel},
        {"close", _labels.close}, {"download", _labels.download}};
}

void UpdateDownloadDialogState::requestLoad()
{
    auto task = load();
}

void UpdateDownloadDialogState::requestChooseFolder()
{
    auto task = chooseFolder();
}

void UpdateDownloadDialogState::requestStart()
{
    QPointer<UpdateDownloadDialogState> self(this);
    // A void method can't co_await, so the result arrives in a callback. Only true raises the
    // signal; a refused start or an unwritable folder gives false.
    QCoro::connect(start(), this, [self](bool started) {
        if (started && self)
            Q_EMIT self->started();
    });
}

} // namespace tavelo::kit
