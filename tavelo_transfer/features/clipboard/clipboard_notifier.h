#pragma once

#include "services/records/models.h"
#include "widgets/row_list_model.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>

#include <memory>

namespace tavelo {
class SystemClipboard;
}
namespace tavelo::lan {
class TransferService;
}
namespace tavelo::shell {
class SettingsNotifier;
}

namespace tavelo::clipboard {

// The clipboard sync switch and the recent clipboard texts (newest first, at most 20) that the service reports,
// local copies and texts pushed by paired devices alike. Built once; right after the build it subscribes and, when
// the setting enableClipboardSync is on, switches the service's sync on.
//
//   ClipboardNotifier clipboard(service, settings, desktopClipboard());
//   co_await clipboard.toggleSync();   // service first; state and setting only when it succeeded
class ClipboardNotifier : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool enabled READ isEnabled NOTIFY changed)
    // Rows {key, content, fromDevice, time}, newest first; a new text inserts one row and leaves the others.
    Q_PROPERTY(QObject* history READ historyRows CONSTANT)
public:
    static constexpr qsizetype kMaxHistory = 20;

    ClipboardNotifier(lan::TransferService& service, shell::SettingsNotifier& settings,
        std::shared_ptr<SystemClipboard> systemClipboard, QObject* parent = nullptr);

    bool isEnabled() const { return _enabled; }
    const QList<lan::ClipboardUpdate>& history() const { return _history; }
    kit::RowListModel* historyRows() { return &_rows; }

    // Switches sync over; a service failure changes nothing here and reaches the caller.
    QCoro::Task<void> toggleSync();
    // The text on the system clipboard as plain text.
    Q_INVOKABLE void copyToClipboard(const QString& text);
    Q_INVOKABLE void clearHistory();
    // toggleSync for the views: a failure becomes an error notice.
    Q_INVOKABLE void toggle();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> _init(bool enabled);
    void _onUpdate(const lan::ClipboardUpdate& update);

    lan::TransferService& _service;
    shell::SettingsNotifier& _settings;
    std::shared_ptr<SystemClipboard> _clipboard;
    bool _enabled = false;
    bool _toggling = false;
    QList<lan::ClipboardUpdate> _history;
    kit::RowListModel _rows;
};

} // namespace tavelo::clipboard
