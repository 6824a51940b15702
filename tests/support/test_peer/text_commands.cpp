// Texts from the test peer:
//   send-text <device id> <text>   sends a text message (quote a text with spaces)
//   watch-texts                    from now on prints every received text as "text-message <from>: <text>" and every
//                                  clipboard text as "clipboard <from>: <text>"
#include "commands.h"

namespace tavelo::testpeer {
namespace {

[[maybe_unused]] const bool textCommandsRegistered = [] {
    registerCommand(
        QStringLiteral("send-text"), [](lan::NativeTransferService& s, QStringList args) -> QCoro::Task<QString> {
            auto sending = s.sendText(args.value(0), args.value(1));
            co_await std::move(sending);
            co_return QStringLiteral("sent");
        });
    registerCommand(
        QStringLiteral("watch-texts"), [](lan::NativeTransferService& s, QStringList) -> QCoro::Task<QString> {
            QObject::connect(&s, &lan::TransferService::textMessageReceived, &s, [](const lan::TextMessage& m) {
                printLine(QStringLiteral("text-message %1: %2").arg(m.otherDevice, m.text));
            });
            QObject::connect(&s, &lan::TransferService::clipboardUpdated, &s, [](const lan::ClipboardUpdate& u) {
                printLine(QStringLiteral("clipboard %1: %2").arg(u.fromDevice, u.content));
            });
            co_return QString();
        });
    return true;
}();

} // namespace
} // namespace tavelo::testpeer
