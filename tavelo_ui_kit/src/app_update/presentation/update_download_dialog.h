#pragma once

// The download dialog's state while it is open: the offered formats and the chosen one, the folder, and the errors
// shown in the dialog. The QML dialog draws it and calls its operations.
//
//   UpdateDownloadDialogState dialog(&controller, labels, pickUpdateFolder);
//   co_await dialog.load();                 // the offered downloads, the pre-selected key and folder
//   co_await dialog.chooseFolder();          // the picker; a raising one sets pickerUnavailable
//   if (co_await dialog.start()) close();   // probes the folder; true: the download runs (not awaited)
//
// A load, pick or start that finishes after close() changes nothing.

#include "app_update/application/app_update_controller.h"
#include "app_update/presentation/update_labels.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace tavelo::kit {

// The application's folder picker: a title and the starting folder; gives the chosen folder, or none when the user
// cancelled. It may raise when no picker can be shown.
using UpdateFolderPicker = std::function<QCoro::Task<std::optional<QString>>(QString title, QString initialFolder)>;

class UpdateDownloadDialogState : public QObject {
    Q_OBJECT
    // For QML: the offered formats as maps (key, label, subtitle) and the state as texts ("" = none).
    Q_PROPERTY(QVariantList formats READ formats NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool managed READ managed CONSTANT)
    Q_PROPERTY(QString loadErrorText READ loadErrorText NOTIFY changed)
    Q_PROPERTY(QString selectedKeyText READ selectedKeyText NOTIFY changed)
    Q_PROPERTY(QString folderText READ folderText NOTIFY changed)
    Q_PROPERTY(QString folderErrorText READ folderErrorText NOTIFY changed)
    Q_PROPERTY(bool pickerUnavailable READ pickerUnavailable NOTIFY changed)
    Q_PROPERTY(bool canStart READ canStart NOTIFY changed)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    UpdateDownloadDialogState(AppUpdateController* controller, UpdateLabels labels, UpdateFolderPicker pickFolder,
        std::function<void(const QString&)> debugLog = {}, QObject* parent = nullptr);

    QCoro::Task<void> load();
    // Choosing none is ignored.
    void select(const std::optional<QString>& key);
    QCoro::Task<void> chooseFolder();
    // True when the download was started and the dialog should close.
    QCoro::Task<bool> start();
    void close();

    bool canStart() const;
    const std::optional<DownloadChoice>& choice() const { return _choice; }
    const std::optional<QString>& loadError() const { return _loadError; }
    const std::optional<QString>& selectedKey() const { return _selectedKey; }
    const std::optional<QString>& folder() const { return _folder; }
    const std::optional<QString>& folderError() const { return _folderError; }
    bool pickerUnavailable() const { return _pickerUnavailable; }
    bool starting() const { return _starting; }
    bool closed() const { return _closed; }

    QVariantList formats() const;
    bool loading() const { return !_choice && !_loadError && !managed(); }
    bool managed() const { return _controller && _controller->state().updatesManagedBySystem; }
    QString loadErrorText() const { return _loadError.value_or(QString()); }
    QString selectedKeyText() const { return _selectedKey.value_or(QString()); }
    QString folderText() const { return _folder.value_or(QString()); }
    QString folderErrorText() const { return _folderError.value_or(QString()); }
    QString title() const;
    QVariantMap texts() const;

    // The operations for QML; they run on without being awaited.
    Q_INVOKABLE void requestLoad();
    Q_INVOKABLE void requestSelect(const QString& key) { select(key); }
    Q_INVOKABLE void requestChooseFolder();
    Q_INVOKABLE void requestStart();
    Q_INVOKABLE void requestClose() { close(); }

Q_SIGNALS:
    void changed();
    // The download started: the dialog closes.
    void started();

private:
    bool _gone(const QPointer<UpdateDownloadDialogState>& self) const { return !self || self->_closed; }

    QPointer<AppUpdateController> _controller;
    UpdateLabels _labels;
    UpdateFolderPicker _pickFolder;
    std::function<void(const QString&)> _debugLog;
    std::optional<DownloadChoice> _choice;
    std::optional<QString> _loadError;
    std::optional<QString> _selectedKey;
    std::optional<QString> _folder;
    std::optional<QString> _folderError;
    bool _pickerUnavailable = false;
    bool _starting = false;
    bool _closed = false;
};

} // namespace tavelo::kit
