#pragma once

#include "services/records/transfer_record.h"
#include "widgets/row_list_model.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace tavelo::history {
class HistoryNotifier;
}
namespace tavelo::lan {
class TransferService;
}

namespace tavelo::transfer {

class TransferNotifier;

// The transfers page's view of the two holders (the live transfers and the history), as list models for QML (rows that
// stay while the holders change: a progress event changes its own row's roles and nothing else), and their
// operations. The other properties are read again on `changed`, which follows the history and the language.
//   TransferDashboardModel { transfers: Providers.transfers; history: Providers.history
//                            service: Providers.service; language: Providers.texts.language }
//
// An active row (key transferId): transferId, displayName, iconExtension ("" for the generic glyph), several, direction
// ("send", "receive"), peerName, downloadDir, state, preparing, waiting, running, fraction, percent, speedText. A
// record (key id): id, title, iconExtension, several, direction, deviceName, sizeText, state, timeAgo, hasLocation,
// path, exists, isFile, canOpen, canReveal, canSendAgain, files (fileName, size), and for the details dialog
// dateText, durationText ("" without an end), speedText ("" without a speed), locationLabel.
class TransferDashboardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* transfers READ transfers WRITE setTransfers NOTIFY holdersChanged)
    Q_PROPERTY(QObject* history READ history WRITE setHistory NOTIFY holdersChanged)
    Q_PROPERTY(QObject* service READ service WRITE setService NOTIFY holdersChanged)
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY changed)
    Q_PROPERTY(QObject* activeRows READ activeRows CONSTANT)
    Q_PROPERTY(QObject* records READ records CONSTANT)
    // The unfiltered records are not empty ("Clear History" is enabled).
    Q_PROPERTY(bool hasRecords READ hasRecords NOTIFY changed)
    Q_PROPERTY(int statsCount READ statsCount NOTIFY changed)
    Q_PROPERTY(QString statsTotal READ statsTotal NOTIFY changed)
    Q_PROPERTY(QString topDevice READ topDevice NOTIFY changed)
    // 0 all, 1 sent, 2 received.
    Q_PROPERTY(int filter READ filter NOTIFY changed)
    Q_PROPERTY(QString searchQuery READ searchQuery NOTIFY changed)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY changed)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
public:
    explicit TransferDashboardModel(QObject* parent = nullptr);

    QObject* transfers() const;
    void setTransfers(QObject* transfers);
    QObject* history() const;
    void setHistory(QObject* history);
    QObject* service() const;
    void setService(QObject* service);
    QString language() const { return _language; }
    void setLanguage(const QString& language);

    kit::RowListModel* activeRows() { return &_activeRows; }
    kit::RowListModel* records() { return &_records; }
    // How many history rows were built (file queries, icons, texts) since the model was made.
    qsizetype recordRowsBuilt() const { return _recordCache.builds(); }
    bool hasRecords() const;
    int statsCount() const;
    QString statsTotal() const;
    QString topDevice() const;
    int filter() const;
    QString searchQuery() const;
    bool hasMore() const;
    bool isLoading() const;

    Q_INVOKABLE void loadMore();
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void setFilter(int filter);
    Q_INVOKABLE void setSearchQuery(const QString& text);
    Q_INVOKABLE void deleteRecord(const QString& id);
    Q_INVOKABLE void clearAll();
    Q_INVOKABLE void cancelTransfer(const QString& transferId);
    // Sends a record again and posts the notice of how it went.
    Q_INVOKABLE void sendAgain(const QString& recordId);
    Q_INVOKABLE void openPath(const QString& path);
    Q_INVOKABLE void revealPath(const QString& path);

Q_SIGNALS:
    void holdersChanged();
    void changed();

private:
    QString downloadDir() const;
    void _connect();
    void _syncActive();
    void _syncRecords();

    QPointer<TransferNotifier> _transfers;
    QPointer<history::HistoryNotifier> _history;
    QPointer<lan::TransferService> _service;
    QString _language = QStringLiteral("en");
    QList<QMetaObject::Connection> _connections;
    kit::RowListModel _activeRows;
    kit::RowListModel _records;
    kit::RowCache<lan::TransferRecord> _recordCache;
    // The download folder and language the cached history rows were built with.
    QString _recordsFolder;
    QString _recordsLanguage;
};

} // namespace tavelo::transfer
