#pragma once

#include "services/link_share/link_share_server.h"
#include "widgets/row_list_model.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QTimer>
#include <QVariantList>

#include <chrono>
#include <memory>

namespace tavelo::lan {
class TransferService;
}

namespace tavelo::sharing {

class ShareLinkAsk;

// The share dialog's side of a running link share. It answers the server's download asks: each waits as a row
// (in arrival order) until the user allows or refuses it, the server stops waiting (its confirm time-out: the row
// goes) or the session ends; with accept all on every ask is allowed at once. When the server stops by itself
// `stoppedByItself` comes (not after finish()). finish() takes the confirmation away (the server then refuses
// every download), answers no to every ask still waiting and stops the server; the destructor does the same.
//
//   auto session = new ShareLinkSession(std::move(server));   // after the server started
//   session->allow(askId);  session->setAskPin(true);  co_await session->finish();
class ShareLinkSession : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString url READ url NOTIFY changed)
    Q_PROPERTY(int fileCount READ fileCount CONSTANT)
    Q_PROPERTY(bool hasPin READ hasPin NOTIFY changed)
    Q_PROPERTY(QString pinText READ pinText NOTIFY changed)
    Q_PROPERTY(bool pinBudgetSpent READ pinBudgetSpent NOTIFY changed)
    Q_PROPERTY(bool acceptAll READ acceptAll WRITE setAcceptAll NOTIFY changed)
    // The open asks as rows {id, address, fileName, size}, keyed by id (askList() as a model).
    Q_PROPERTY(QObject* asks READ askRows CONSTANT)
public:
    struct Options {
        // How long an ask stays; the server's own wait by default.
        std::chrono::milliseconds confirmTimeout = lan::LinkShareServer::kConfirmTimeout;
    };

    explicit ShareLinkSession(std::unique_ptr<lan::LinkShareServer> server, Options options, QObject* parent = nullptr);
    explicit ShareLinkSession(std::unique_ptr<lan::LinkShareServer> server, QObject* parent = nullptr)
        : ShareLinkSession(std::move(server), Options{}, parent)
    {
    }
    ~ShareLinkSession() override;

    lan::LinkShareServer& server() const { return *_server; }
    // The link while the server runs; empty once it stopped.
    QString url() const;
    int fileCount() const { return int(_server->files().size()); }
    bool hasPin() const { return _server->pin.has_value(); }
    // The PIN as "123 456"; empty without one.
    QString pinText() const;
    // Too many wrong PINs came: the link takes no PIN any more (the dialog says so; a new share starts afresh).
    bool pinBudgetSpent() const { return _server->pinBudgetSpent(); }
    bool acceptAll() const { return _acceptAll; }
    // {id, address, fileName, size} maps, in arrival order.
    QVariantList askList() const;
    kit::RowListModel* askRows() { return &_askRows; }
    qsizetype pendingAsks() const { return _asks.size(); }

    // On: answers yes to every waiting ask, and to every later one at once.
    void setAcceptAll(bool on);
    // On: a fresh PIN (each time); off: no PIN.
    Q_INVOKABLE void setAskPin(bool on);
    Q_INVOKABLE void allow(int askId) { _answer(askId, true); }
    Q_INVOKABLE void refuse(int askId) { _answer(askId, false); }
    // Ends the session from the dialog's own button: no stoppedByItself after this.
    Q_INVOKABLE void close();
    QCoro::Task<void> finish();

    // "123456" -> "123 456".
    static QString formatPin(const QString& pin);

Q_SIGNALS:
    void changed();
    void stoppedByItself();

private:
    QCoro::Task<bool> _ask(lan::LinkShareRequest request);
    void _answer(int askId, bool yes);
    void _release();

    std::unique_ptr<lan::LinkShareServer> _server;
    Options _options;
    QList<std::shared_ptr<ShareLinkAsk>> _asks;
    int _nextId = 1;
    bool _acceptAll = false;
    bool _closing = false;
    bool _released = false;
    kit::RowListModel _askRows{{"id", "address", "fileName", "size"}, "id", this};
};

// Runs a link share for picked files: starts it on the service and hands the session to `open`; a start failure
// becomes the error notice "The link could not be started: <error>". The session belongs to the caller, who
// finishes it when its dialog has closed.
QCoro::Task<void> shareFilesByLink(
    lan::TransferService& service, QStringList paths, std::function<void(ShareLinkSession*)> open);

} // namespace tavelo::sharing
