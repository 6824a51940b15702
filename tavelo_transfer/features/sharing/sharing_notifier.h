#pragma once

#include "services/records/folder_records.h"
#include "widgets/row_list_model.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>

#include <functional>
#include <optional>

namespace tavelo::lan {
class TransferService;
}

namespace tavelo::sharing {

struct SharingState {
    QList<lan::SharedDirectory> directories; // in the service's order
    bool isLoading = false;
    std::optional<QString> errorMessage; // the last failure; never cleared
};

// The folders this computer shares: loads the list once right after it is built and again after each change that
// succeeded. A failing change keeps the list and sets `errorMessage` to its prefix and the error's text
// ("Failed to rename: ..."); `failed` carries each new failure once. No operation throws.
//
//   SharingNotifier sharing(service);
//   co_await sharing.renameDirectory("Photos", "Pictures");
class SharingNotifier : public QObject {
    Q_OBJECT
    // Rows {path, alias, readOnly}, keyed by path.
    Q_PROPERTY(QObject* directories READ directoryRows CONSTANT)
    Q_PROPERTY(bool loading READ isLoading NOTIFY changed)
public:
    explicit SharingNotifier(lan::TransferService& service, QObject* parent = nullptr);

    const SharingState& state() const { return _state; }
    bool isLoading() const { return _state.isLoading; }
    kit::RowListModel* directoryRows() { return &_rows; }

    QCoro::Task<void> load();
    QCoro::Task<void> shareDirectory(QString path, QString alias, bool readOnly);
    QCoro::Task<void> unshareDirectory(QString alias);
    QCoro::Task<void> renameDirectory(QString alias, QString newAlias);
    QCoro::Task<void> toggleReadOnly(QString alias);

    // The new alias the rename dialog would store (trimmed), or the empty text when the dialog must refuse it: empty,
    // holding "/" or "\", or another share's alias (which the service would silently replace).
    Q_INVOKABLE QString acceptedRename(const QString& alias, const QString& text) const;
    // The alias the share dialog proposes for a picked folder: its last path component.
    Q_INVOKABLE static QString proposedAlias(const QString& path);

    // The views' calls: fire and forget (failures arrive through `failed`). share() trims the alias and shares
    // nothing when none is left.
    Q_INVOKABLE void share(const QString& path, const QString& alias, bool readOnly);
    Q_INVOKABLE void unshare(const QString& alias);
    Q_INVOKABLE void rename(const QString& alias, const QString& newAlias);
    Q_INVOKABLE void toggle(const QString& alias);

Q_SIGNALS:
    void changed();
    void failed(const QString& message);

private:
    QCoro::Task<void> _change(QString prefix, std::function<QCoro::Task<void>()> call);
    void _fail(const QString& message);
    std::optional<bool> _readOnlyOf(const QString& alias) const;

    lan::TransferService& _service;
    SharingState _state;
    kit::RowListModel _rows;
};

} // namespace tavelo::sharing
