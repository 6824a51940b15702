#pragma once

#include "services/records/models.h"
#include "widgets/row_list_model.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace tavelo {
class SystemClipboard;
}
namespace tavelo::lan {
class TransferService;
}

namespace tavelo::clipboard {

// A recorded message; the pointer is its identity (a copy of the record is another message).
using MessagePtr = std::shared_ptr<const lan::TextMessage>;

// The texts received from and sent to paired devices, newest first, at most 20. A sent text is recorded only after
// the service has sent it. `messagesChanged` carries the list it replaced, so a listener can find a new arrival
// with newlyReceived().
class TextMessagesNotifier : public QObject {
    Q_OBJECT
    // Rows {key, text, otherDevice, time, received}, newest first, keyed by the message's identity.
    Q_PROPERTY(QObject* messages READ messageRows CONSTANT)
public:
    static constexpr qsizetype kMaxMessages = 20;

    explicit TextMessagesNotifier(lan::TransferService& service, QObject* parent = nullptr);

    const QList<MessagePtr>& messages() const { return _messages; }
    kit::RowListModel* messageRows() { return &_rows; }

    // Sends a text to a device; the service's failures reach the caller and nothing is recorded.
    QCoro::Task<void> send(QString deviceId, QString deviceName, QString text);
    Q_INVOKABLE void clear();

    // The first message of `next` when it is a received one and not the very message at the head of `previous`.
    static MessagePtr newlyReceived(const QList<MessagePtr>& previous, const QList<MessagePtr>& next);

Q_SIGNALS:
    void messagesChanged(const QList<tavelo::clipboard::MessagePtr>& previous);
    void changed();

private:
    void _add(lan::TextMessage message);

    lan::TransferService& _service;
    QList<MessagePtr> _messages;
    kit::RowListModel _rows;
};

// What the received-text notice does with its actions. The opener defaults to the desktop's handler of the URL.
struct ReceivedTextActions {
    std::shared_ptr<SystemClipboard> clipboard;
    std::function<void(const QUrl&)> openUrl;
};

// The notice of a received text: "Text from <name>", the trimmed link or the preview, 15 s, "Copy" and, for a text
// that is one web address, "Open".
void showReceivedText(const lan::TextMessage& message, const ReceivedTextActions& actions);

// Shows every newly received message of `texts` with showReceivedText.
void announceReceivedTexts(TextMessagesNotifier& texts, ReceivedTextActions actions);

} // namespace tavelo::clipboard

Q_DECLARE_METATYPE(tavelo::clipboard::MessagePtr)
