// Two paired engines in one process sending files to each other over loopback TLS, and hand-written peers that
// offer what a sound sender never would.
#include "fake_secure_store.h"
#include "loop_lateness.h"
#include "loopback_engines.h"
#include "memory_preference_store.h"
#include "platform/heap_tuning.h"
#include "platform/openssl_util.h"
#include "platform/partial_file.h"
#include "qt_printers.h"
#include "run_task.h"
#include "services/connections/line_reader.h"
#include "services/connections/secure_connector.h"
#include "services/connections/transfer_server.h"
#include "services/discovery/discovery.h"
#include "services/discovery/peer_addresses.h"
#include "services/native_transfer_service.h"
#include "services/pairing/pairing_recorder.h"
#include "services/records/decline_reasons.h"
#include "services/records/errors.h"
#include "services/security/identity_service.h"
#include "services/security/protocol_security.h"
#include "services/service_shutdown.h"
#include "services/transfers/file_receiver.h"
#include "services/transfers/file_sender.h"
#include "services/transfers/incoming_offers.h"
#include "services/transfers/resume_store.h"
#include "services/transfers/transfer_paths.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <tuple>

using namespace tavelo;
using namespace tavelo::lan;
using std::chrono::milliseconds;
using tavelo::test::FakeSecureStore;
using tavelo::test::MemoryPreferenceStore;
using tavelo::test::pumpUntil;
using tavelo::test::runTask;

namespace {

// Makes missing parent folders and replaces an earlier file of that name. The ASSERT leaves only
// this helper, not the calling test, and is why it returns void.
void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// A file that cannot be opened gives a marker text instead of nothing, so a comparison with an
// empty QByteArray passes only when an empty file really exists.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Bytes that depend on position and seed. i * 131 repeats every 256 bytes, so i >> 11 shifts the
// pattern by one every 2,048 bytes: with seed 1, byte 0 is 7 and byte 2,048 is 8. Data put back at
// a wrong place therefore differs from the original, up to the point where the whole repeats,
// after 512 KiB.
QByteArray pattern(qint64 size, int seed)
{
    QByteArray data(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        data[i] = char((i * 131 + seed * 7 + (i >> 11)) & 0xff);
    return data;
}

// One engine with its own download and data folders, recording what it shows.
struct Engine : test::LoopbackEngine {
    QList<IncomingTransfer> offers;
    QStringList withdrawn;
    QHash<QString, TransferState> ended; // by transfer id, from the progress streams

    explicit Engine(const QString& name)
        : LoopbackEngine(name)
    {
        listen();
    }
    // A new engine over the same preferences, secrets and folders: the next run of the application.
    void restart()
    {
        // The service object is replaced, and the connections made to the old one do not carry
        // over, so listen() has to run again after it.
        LoopbackEngine::restart();
        listen();
    }
    void listen()
    {
        QObject::connect(
            service.get(), &TransferService::incomingTransfer, [this](const IncomingTransfer& t) { offers << t; });
        QObject::connect(
            service.get(), &TransferService::offerWithdrawn, [this](const QString& id) { withdrawn << id; });
        // The signal can come more than once while a transfer runs, which is then followed again;
        // that does no harm, as each connection writes the same final state under the same id.
        QObject::connect(service.get(), &TransferService::activeTransfersChanged, [this] {
            for (const TransferStatus& t : service->activeTransfers().activeTransfers())
                follow(t.transferId);
        });
    }
    QString dl(const QString& relative) const { return downloads() + u'/' + relative; }
    // Only the final event is kept, so a transfer that is still running has no entry in ended, and
    // tests wait for the key to appear. The handler holds the stream, which keeps it alive after
    // this function returns.
    void follow(const QString& transferId)
    {
        auto stream = service->getTransferProgress(transferId);
        QObject::connect(stream.get(), &TransferProgressStream::progressed, stream.get(),
            [this, stream, transferId](const TransferProgress& p) {
                if (p.isFinal())
                    ended.insert(transferId, p.state);
            });
    }
    QList<TransferRecord> history() const { return runTask(service->getTransferHistory(100)); }
    // The state the history recorded for a transfer (for one that ended before a listener could follow it).
    std::optional<TransferState> recorded(const QString& transferId) const
    {
        for (const TransferRecord& r : history())
            if (r.id == transferId)
                return r.state;
        return std::nullopt;
    }
};

class FileTransfer : public ::testing::Test {
protected:
    // In most tests a sends and b receives. The names matter: they are what the other side shows
    // as the sender's name.
    Engine a{"Atelier"};
    Engine b{"Bureau"};
    QTemporaryDir src;

    // Pairing and address are two separate conditions, and each is set in both directions: a send
    // is refused unless the target is both paired and known at an address.
    void SetUp() override
    {
        a.pairWith(b);
        b.pairWith(a);
        a.sees(b);
        b.sees(a);
    }
    QString source(const QString& relative) const { return src.filePath(relative); }
    // Sends and waits until both sides have ended the transfer.
    QString sendAndWait(const QStringList& paths)
    {
        // sendFiles returns the id while the transfer is still going, so both ends are waited for
        // here. The wait is over at any final state, and the caller has to check which. Nobody
        // answers the offer in this helper: b has to accept on its own, or the wait runs out.
        const QString id = runTask(a.service->sendFiles(b.id(), paths));
        a.follow(id);
        EXPECT_TRUE(pumpUntil([&] { return a.ended.contains(id) && b.ended.contains(id); })) << id.toStdString();
        return id;
    }
};

// A hand-written sender with the certificate of `from`, connected to `to`.
struct RawSender {
    // Owning the connection means that the end of the object's scope cuts the link, which tests
    // use as a lost connection.
    std::unique_ptr<PeerConnection> connection;
    QByteArray received;
    bool closed = false;

    ~RawSender()
    {
        // Drops the signal handlers, not the link. They write to closed and received, which are
        // destroyed before connection, so a signal from the closing socket would reach members
        // that no longer exist.
        if (connection && connection->socket())
            connection->socket()->disconnect();
    }
    RawSender(const Engine& from, const Engine& to)
    {
        // Goes through the connector of from, so the peer sees a paired device with its own
        // certificate and treats the offer as coming from it. It needs from to know an address for
        // to.
        connection = runTask(internalsOf(*from.service).connector().connectToDevice(to.id(), milliseconds(5'000)));
        QSslSocket* s = connection->socket();
        QObject::connect(s, &QIODevice::readyRead, s, [this, s] { received += s->readAll(); });
        QObject::connect(s, &QAbstractSocket::disconnected, s, [this] { closed = true; });
        QObject::connect(s, &QAbstractSocket::errorOccurred, s, [this] { closed = true; });
    }
    void write(const QByteArray& bytes) const
    {
        connection->socket()->write(bytes);
        // Pushes the bytes out now; otherwise they would wait for the next turn of the event loop.
        connection->socket()->flush();
    }
    void offer(const Json& message) const { write(QByteArray::fromStdString(message.dump() + "\n")); }
    // A peer may answer with one line or close without a word, and either ends the wait. After a
    // line came, closed can still be false, so tests that need the close wait for it separately.
    bool waitForAnswerOrClose()
    {
        return pumpUntil([&] { return closed || received.contains('\n'); });
    }
};

// A sound offer of the given files from `from` (relative path, content), dated `modified` when given.
Json offerOf(const Engine& from, const QString& id, const QList<std::pair<QString, QByteArray>>& files,
    std::optional<qint64> modified = std::nullopt)
{
    Json list = Json::array();
    qint64 total = 0;
    QList<FileEntry> entries;
    for (const auto& [path, data] : files) {
        // The digest is of the data given here, so a test makes a mismatch by writing other bytes
        // to the stream later, not by changing the offer.
        FileEntry e{.relativePath = path, .size = data.size(), .sha256 = sha256Hex(data), .modified = modified};
        entries << e;
        list.push_back(e.toJson());
        total += data.size();
    }
    // The resume key is computed from the entries with the functions of the engine itself, so a
    // later real send of the same files can find the state this offer left behind.
    return Json{{"magic", "TAVELO_TRANSFER_V1"}, {"type", "transfer_offer"}, {"transferId", id.toStdString()},
        {"sender", from.service->localDevice().toJson()}, {"files", list}, {"totalSize", total},
        {"resumeKey", ResumeStore::keyForFiles(ResumeStore::filesFor(entries)).toStdString()}};
}

} // namespace

TEST_F(FileTransfer, FolderTreeArrivesIdenticalWithNumberedNamesAndHistoryOnBothSides)
{
    // 17 bytes over a whole number of MiB, so the file does not end on a round block edge.
    const QByteArray big = pattern(5 * 1024 * 1024 + 17, 1);
    writeFile(source("Fotos/a.txt"), "hello");
    writeFile(source("Fotos/empty first.bin"), {});
    writeFile(source("Fotos/tief/Grüße – ü.bin"), big);
    writeFile(source("Fotos/tief/zz empty.bin"), {});
    writeFile(source("Fotos/zz last empty"), {});
    writeFile(source("single.txt"), "one");
    // The name is taken at the receiver, so the incoming a.txt has to be placed as a (2).txt
    // beside it.
    writeFile(b.dl("Fotos/a.txt"), "already here");
    b.service->setAutoAcceptPaired(true);

    // The path that does not exist is left out of the transfer and does not fail it.
    const QString id = sendAndWait({source("Fotos"), source("missing"), source("single.txt")});
    EXPECT_EQ(a.ended.value(id), TransferState::completed);
    EXPECT_EQ(b.ended.value(id), TransferState::completed);
    EXPECT_TRUE(b.offers.isEmpty()) << "auto-accepted offers are not shown";

    EXPECT_EQ(readFile(b.dl("Fotos/a.txt")), "already here");
    EXPECT_EQ(readFile(b.dl("Fotos/a (2).txt")), "hello");
    EXPECT_EQ(readFile(b.dl("Fotos/tief/Grüße – ü.bin")), big);
    for (const char* empty : {"Fotos/empty first.bin", "Fotos/tief/zz empty.bin", "Fotos/zz last empty"})
        EXPECT_EQ(readFile(b.dl(empty)), QByteArray()) << empty;
    EXPECT_EQ(readFile(b.dl("single.txt")), "one");
    EXPECT_EQ(QFileInfo(b.dl("single.txt")).lastModified(), QFileInfo(source("single.txt")).lastModified());
    // The sidecar is deleted on the I/O pool after the transfer has ended.
    EXPECT_TRUE(pumpUntil([&] { return QDir(b.dl(".tavelo-resume")).isEmpty(); }));

    ASSERT_TRUE(pumpUntil([&] { return a.history().size() == 1 && b.history().size() == 1; }));
    const TransferRecord sent = a.history().first();
    EXPECT_EQ(sent.id, id);
    EXPECT_EQ(sent.direction, TransferDirection::send);
    EXPECT_EQ(sent.state, TransferState::completed);
    // Five files under Fotos and the single one; empty files count too.
    EXPECT_EQ(sent.files.size(), 6);
    // With several files, a send records its first source path and a receive the download folder.
    EXPECT_EQ(sent.savedPath, source("Fotos"));
    const TransferRecord received = b.history().first();
    EXPECT_EQ(received.direction, TransferDirection::receive);
    EXPECT_EQ(received.deviceId, a.id());
    EXPECT_EQ(received.savedPath, QFileInfo(b.downloads()).canonicalFilePath());
    // The three empty files add nothing: 5,242,897 bytes of big, 5 of hello and 3 of one make
    // 5,242,905.
    EXPECT_EQ(received.totalBytes, big.size() + 5 + 3);
    // The process's allocator settings are the start-up's business, never the engine's.
    EXPECT_FALSE(streamBuffersKeptInHeap());
}

// Three sends of the same file take the three ways an offer can go while a user is asked:
// accepted, declined, and withdrawn by the sender before an answer. The order matters, as each
// wait counts the offers shown so far.
TEST_F(FileTransfer, UserAcceptsOrDeclinesAndASenderThatLeavesWithdrawsItsOffer)
{
    writeFile(source("doc.pdf"), pattern(70'000, 2));

    const QString accepted = runTask(a.service->sendFiles(b.id(), {source("doc.pdf")}));
    a.follow(accepted);
    ASSERT_TRUE(pumpUntil([&] { return b.offers.size() == 1; }));
    const IncomingTransfer shown = b.offers.first();
    EXPECT_EQ(shown.transferId, accepted);
    EXPECT_EQ(shown.senderName, "Atelier");
    EXPECT_EQ(shown.deviceType, DeviceType::desktop);
    EXPECT_EQ(shown.totalSize, 70'000);
    runTask(b.service->acceptTransfer(accepted));
    ASSERT_TRUE(pumpUntil([&] { return a.ended.contains(accepted) && b.ended.contains(accepted); }));
    EXPECT_EQ(b.ended.value(accepted), TransferState::completed);
    EXPECT_EQ(readFile(b.dl("doc.pdf")), pattern(70'000, 2));

    const QString declined = runTask(a.service->sendFiles(b.id(), {source("doc.pdf")}));
    a.follow(declined);
    ASSERT_TRUE(pumpUntil([&] { return b.offers.size() == 2; }));
    runTask(b.service->declineTransfer(declined));
    ASSERT_TRUE(pumpUntil([&] { return a.ended.contains(declined); }));
    // The sender sees a plain decline as cancelled; failed is kept for refusals such as an
    // unusable folder.
    EXPECT_EQ(a.ended.value(declined), TransferState::cancelled);

    const QString withdrawn = runTask(a.service->sendFiles(b.id(), {source("doc.pdf")}));
    ASSERT_TRUE(pumpUntil([&] { return b.offers.size() == 3; }));
    runTask(a.service->cancelTransfer(withdrawn));
    ASSERT_TRUE(pumpUntil([&] { return b.withdrawn.contains(withdrawn); }));
    runTask(b.service->acceptTransfer(withdrawn)); // nothing: it is gone
    tavelo::test::drainEvents();
    EXPECT_FALSE(b.service->activeTransfers().isActive(withdrawn));

    ASSERT_TRUE(pumpUntil([&] { return a.history().size() == 3; }));
    const QList<TransferRecord> sent = a.history();
    QHash<QString, TransferRecord> byId;
    for (const TransferRecord& r : sent)
        byId.insert(r.id, r);
    EXPECT_EQ(byId.value(declined).state, TransferState::cancelled);
    EXPECT_EQ(byId.value(declined).sourcePaths, QStringList{source("doc.pdf")});
    EXPECT_TRUE(byId.value(declined).canSendAgain());
    EXPECT_EQ(byId.value(withdrawn).state, TransferState::cancelled);
    EXPECT_EQ(b.history().size(), 1) << "a declined offer leaves no record";
}

// A download folder that cannot take files: the offer is declined before anything is written, the receiving user
// is told which folder and why, and the sender records a failure, not a cancellation.
TEST_F(FileTransfer, ADownloadFolderThatCannotBeWrittenIsSaidOnBothSides)
{
    writeFile(source("doc.pdf"), pattern(4'000, 3));
    writeFile(source("box/inner.pdf"), pattern(4'000, 4));
    writeFile(b.dl("a file"), "not a folder");
    writeFile(b.dl("box"), "a file where the offered folder goes");
    QList<std::pair<QString, QString>> refused; // sender, reason
    QObject::connect(
        b.service.get(), &TransferService::receiveRefused, [&](const QString& sender, const QString& reason) {
            refused.append({sender, reason});
        });
    struct Case {
        const char* name;
        QString folder;
        QString sent;
        QString said; // the start of the reason the user sees, and a part of it
        QString saidPart;
        bool automatic;
    };
    // In the last case the download folder itself is good, but it holds a plain file named box, so
    // the folder of box/inner.pdf cannot be made.
    const QList<Case> cases{
        {"a file in the folder's place", b.dl("a file"), source("doc.pdf"), b.dl("a file"), "is not a folder", true},
        {"a folder under a file", b.dl("a file/inbox"), source("doc.pdf"), b.dl("a file/inbox"), "cannot be made",
            false},
        // Found only when the first file is opened, still before the accept goes out.
        {"a file where the offered folder goes", b.downloads(), source("box"), "cannot create", b.dl("box"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        refused.clear();
        b.service->setDownloadDir(c.folder);
        b.service->setAutoAcceptPaired(c.automatic);
        const QString id = runTask(a.service->sendFiles(b.id(), {c.sent}));
        a.follow(id);
        ASSERT_TRUE(pumpUntil([&] { return a.ended.contains(id) && !refused.isEmpty(); }));
        EXPECT_EQ(a.ended.value(id), TransferState::failed);
        ASSERT_TRUE(pumpUntil([&] { return a.recorded(id).has_value(); }));
        EXPECT_EQ(a.recorded(id), TransferState::failed);
        EXPECT_EQ(refused.first().first, "Atelier");
        EXPECT_TRUE(refused.first().second.startsWith(c.said)) << refused.first().second.toStdString();
        EXPECT_TRUE(refused.first().second.contains(c.saidPart)) << refused.first().second.toStdString();
        // The middle case matters most here: without automatic acceptance the user would normally
        // be asked.
        EXPECT_TRUE(b.offers.isEmpty()) << "the user is not asked to accept files that cannot be written";
        EXPECT_FALSE(b.service->activeTransfers().isActive(id));
    }
    EXPECT_EQ(readFile(b.dl("a file")), "not a folder");
    EXPECT_EQ(readFile(b.dl("box")), "a file where the offered folder goes");
}

TEST_F(FileTransfer, SendsGoOnlyToPairedDiscoveredDevicesWithSomethingToSend)
{
    // Known at an address but never paired, so the pairing check alone refuses it.
    Engine stranger("Fremd");
    a.sees(stranger);
    writeFile(source("x.bin"), "x");
    const auto failure = [&](const QString& device, const QStringList& paths) -> QString {
        // Turns the outcome into text, so that one comparison checks both that the send failed and
        // the exact message a user would read.
        try {
            runTask(a.service->sendFiles(device, paths));
        } catch (const LanError& e) {
            return e.displayText();
        }
        return "sent";
    };
    EXPECT_EQ(failure("0000000000000000", {source("x.bin")}), "Exception: Device not found or offline");
    EXPECT_EQ(failure(stranger.id(), {source("x.bin")}), "Bad state: Device " + stranger.id() + " is not paired");
    QDir().mkpath(source("empty folder"));
    EXPECT_EQ(failure(b.id(), {source("empty folder"), source("nothing here")}), "Exception: No valid files to send");
    EXPECT_TRUE(runTask(a.service->getActiveTransfers()).isEmpty());
}

TEST_F(FileTransfer, AnOfferLongerThanThePeerTakesFailsBeforeConnecting)
{
    // The peer drops a line above its limit (UTF-16 units, line feed included): measured as the peer counts.
    const DeviceInfo local = a.service->localDevice();
    // A line for one file in which only the name varies, so its length is that of the line without
    // a name plus the length of the name.
    const auto lineWith = [&](const QString& name) {
        return FileSender::offerLine(local, "0123456789ab",
            {FileEntry{.relativePath = name, .size = 1, .sha256 = QString(64, u'0'), .modified = 0}}, 1);
    };
    // This counts bytes, and is right as units only while the line without a name is plain ASCII.
    const qsizetype fixed = qsizetype(lineWith({}).size());
    const qsizetype room = LineReader::kMaxBufferedUnits - fixed;
    struct Case {
        QString name;
        bool fits;
    };
    // With room units left, room letters fit exactly and one more does not. The é takes two bytes
    // but one unit, so a line of far more bytes still fits. The emoji takes two units: room / 2 of
    // them fill at most room, and one more gives at least room + 1, for an even and an odd room
    // alike.
    const QList<Case> cases{
        {QString(room, u'a'), true},
        {QString(room + 1, u'a'), false},
        {QString(room, u'\u00e9'), true}, // two UTF-8 bytes, one unit each
        {QString::fromUcs4(U"\U0001F600").repeated(room / 2), true}, // four UTF-8 bytes, two units each
        {QString::fromUcs4(U"\U0001F600").repeated(room / 2 + 1), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileSender::fitsOneLine(lineWith(c.name)), c.fits) << c.name.size();

    // A send whose offer would not fit fails at once with a clear error, and nothing is left active.
    const QString deep = QString(200, u'd') + u'/' + QString(200, u'e') + u'/' + QString(200, u'f');
    // Three folder names of 200 letters make each relative path 616 characters long: 5 for many/,
    // 602 for the folders, 9 for the slash and the file name. 1,700 of them are 1,047,200
    // characters before digests, sizes and JSON are added.
    for (int i = 0; i < 1'700; ++i)
        writeFile(source(QStringLiteral("many/%1/%2.bin").arg(deep).arg(i, 4, 10, QLatin1Char('0'))), {});
    try {
        runTask(a.service->sendFiles(b.id(), {source("many")}));
        ADD_FAILURE() << "sent";
    } catch (const LanError& e) {
        EXPECT_EQ(e.displayText(), "Exception: Too many files in one transfer");
    }
    EXPECT_TRUE(runTask(a.service->getActiveTransfers()).isEmpty());
    EXPECT_TRUE(b.offers.isEmpty());
}

// The cut is made with a hand-written sender, the resume with a real send of the same files. Both
// describe the same names and contents, which is how the second offer finds the state kept from
// the first.
TEST_F(FileTransfer, LinkCutInTheMiddleResumesFromTheBytesOnDisk)
{
    const QByteArray first = pattern(300'000, 3);
    const QByteArray second = pattern(2'000'000, 4);
    writeFile(source("set/1.bin"), first);
    writeFile(source("set/2.bin"), second);
    b.service->setAutoAcceptPaired(true);

    // A sender that stops after the first file and 500,000 bytes of the second.
    {
        RawSender raw(a, b);
        raw.offer(offerOf(a, "cut000000001", {{"set/1.bin", first}, {"set/2.bin", second}}));
        ASSERT_TRUE(raw.waitForAnswerOrClose());
        ASSERT_TRUE(raw.received.contains("\"transfer_accept\"")) << raw.received.toStdString();
        // Nothing was kept yet, so the first accept must not name an offset.
        EXPECT_FALSE(raw.received.contains("resumeOffset"));
        raw.write(first + second.left(500'000));
        // The cut has to wait until the bytes are in the partial file; closing earlier would leave
        // the resume point to chance.
        ASSERT_TRUE(pumpUntil([&] { return QFileInfo(b.dl("set/2.bin.tavelopart")).size() == 500'000; }));
    }
    ASSERT_TRUE(pumpUntil([&] { return b.ended.contains("cut000000001"); }));
    EXPECT_EQ(b.ended.value("cut000000001"), TransferState::failed);
    EXPECT_EQ(readFile(b.dl("set/1.bin")), first);
    // The sidecar may be written after the transfer has ended, and the next send needs it to
    // resume.
    ASSERT_TRUE(pumpUntil([&] { return !QDir(b.dl(".tavelo-resume")).isEmpty(); }));

    const QString id = sendAndWait({source("set")});
    EXPECT_EQ(b.ended.value(id), TransferState::completed);
    EXPECT_EQ(readFile(b.dl("set/1.bin")), first);
    EXPECT_EQ(readFile(b.dl("set/2.bin")), second);
    EXPECT_FALSE(QFileInfo::exists(b.dl("set/1 (2).bin"))) << "the finished file was not sent again";
    EXPECT_FALSE(QFileInfo::exists(b.dl("set/2.bin.tavelopart")));
    // The sidecar goes on the resume worker, behind any write of it still running.
    EXPECT_TRUE(pumpUntil([&] { return QDir(b.dl(".tavelo-resume")).isEmpty(); }));
}

TEST_F(FileTransfer, AQuitDuringAReceiveKeepsThePartialFileAndTheNextRunResumesIt)
{
    const QByteArray first = pattern(300'000, 5);
    const QByteArray second = pattern(2'000'000, 6);
    writeFile(source("quit/1.bin"), first);
    writeFile(source("quit/2.bin"), second);
    b.service->setAutoAcceptPaired(true);
    {
        RawSender raw(a, b);
        raw.offer(offerOf(a, "quit00000001", {{"quit/1.bin", first}, {"quit/2.bin", second}}));
        ASSERT_TRUE(raw.waitForAnswerOrClose());
        ASSERT_TRUE(raw.received.contains("\"transfer_accept\"")) << raw.received.toStdString();
        raw.write(first + second.left(700'000));
        ASSERT_TRUE(pumpUntil([&] { return QFileInfo(b.dl("quit/2.bin.tavelopart")).size() == 700'000; }));

        // The quit comes while the link is still open and the file incomplete, so it is the
        // receiver that ends things here. The checks right after it do not wait for a condition:
        // the record, the empty table and the partial file must be there when the task is
        // finished.
        runTask(disposeTransferService(*b.service));
        EXPECT_TRUE(b.service->activeTransfers().activeTransfers().isEmpty());
        EXPECT_EQ(b.recorded("quit00000001"), TransferState::failed) << "recorded before the quit goes on";
        EXPECT_EQ(QFileInfo(b.dl("quit/2.bin.tavelopart")).size(), 700'000);
        EXPECT_EQ(readFile(b.dl("quit/1.bin")), first);
        EXPECT_TRUE(pumpUntil([&] { return raw.closed; })) << "the sender's connection is closed";
    }
    ASSERT_TRUE(pumpUntil([&] { return !QDir(b.dl(".tavelo-resume")).isEmpty(); }));

    // The new service keeps the pairing from the stored preferences and secrets, so only
    // acceptance and addresses are set again.
    b.restart();
    b.service->setAutoAcceptPaired(true);
    a.sees(b);
    b.sees(a);
    const QString id = sendAndWait({source("quit")});
    EXPECT_EQ(b.ended.value(id), TransferState::completed);
    EXPECT_EQ(readFile(b.dl("quit/2.bin")), second);
    EXPECT_FALSE(QFileInfo::exists(b.dl("quit/1 (2).bin"))) << "resumed: the finished file was not sent again";
    EXPECT_FALSE(QFileInfo::exists(b.dl("quit/2.bin.tavelopart")));
}

// A disk that takes only the first MiB of any file: the limit of file sizes of this process, while it lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &_before);
        // The signal is ignored before the limit is set, since its default action ends the process
        // on the first write past the limit. The destructor goes the other way round for the same
        // reason.
        _signal = std::signal(SIGXFSZ, SIG_IGN); // a write past the limit then fails with EFBIG
        // Only the soft limit is lowered. The hard limit stays, because a process without
        // privileges could not raise it again and the destructor could not restore it.
        const rlimit limit{bytes, _before.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &_before);
        std::signal(SIGXFSZ, _signal);
    }
    // A copy would restore the limit when it is destroyed, while the original still counts on it.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit _before{};
    void (*_signal)(int) = nullptr;
};

// A failed write ends the receive as a connection error: the connection closes, no file appears under its final
// name, and the sidecar notes exactly the bytes on disk, so the next send resumes from them.
TEST_F(FileTransfer, AFailedWriteEndsTheReceiveAndTheSidecarNotesTheBytesOnDisk)
{
    // 1,049,576 bytes: the limit falls within a chunk, so the write that crosses it is cut short
    // in the middle, not refused as a whole.
    constexpr qint64 kTaken = (1 << 20) + 1000; // within a chunk
    const QByteArray data = pattern(3 * kTaken + 123, 5);
    writeFile(source("big.bin"), data);
    b.service->setAutoAcceptPaired(true);
    // Gives -1 while there is no sidecar, more than one, or one that is not yet readable as JSON,
    // so it can be polled while the file is being written. Parsing is told not to throw and gives
    // a value that is not an object instead.
    const auto notedBytes = [&] {
        const QFileInfoList sidecars = QDir(b.dl(".tavelo-resume")).entryInfoList({"*.json"}, QDir::Files);
        if (sidecars.size() != 1)
            return qint64(-1);
        const Json state = Json::parse(readFile(sidecars.first().filePath()).toStdString(), nullptr, false);
        return state.is_object() && state.contains("partialBytes") ? state["partialBytes"].get<qint64>() : -1;
    };
    {
        // The limit holds for the whole process, so it is lifted at the end of this scope, before
        // the resuming send needs to write the rest. The source file was written before it.
        const FileSizeLimit disk(kTaken);
        RawSender raw(a, b);
        raw.offer(offerOf(a, "full00000001", {{"big.bin", data}}));
        ASSERT_TRUE(raw.waitForAnswerOrClose());
        ASSERT_TRUE(raw.received.contains("\"transfer_accept\"")) << raw.received.toStdString();
        raw.write(data);
        ASSERT_TRUE(pumpUntil([&] { return b.ended.contains("full00000001") && raw.closed; }));
        EXPECT_EQ(b.ended.value("full00000001"), TransferState::failed);
        EXPECT_FALSE(QFileInfo::exists(b.dl("big.bin")));
        // The partial file is filled exactly up to the limit, and the sidecar must name the same
        // number; a larger one would make the next send skip bytes that are not there.
        EXPECT_EQ(QFileInfo(b.dl("big.bin.tavelopart")).size(), kTaken);
        EXPECT_TRUE(pumpUntil([&] { return notedBytes() == kTaken; })) << notedBytes();
    }
    const QString id = sendAndWait({source("big.bin")});
    EXPECT_EQ(b.ended.value(id), TransferState::completed);
    EXPECT_EQ(readFile(b.dl("big.bin")), data);
    EXPECT_FALSE(QFileInfo::exists(b.dl("big.bin.tavelopart")));
}

namespace {

// Every file below `folder`, hidden ones and those in hidden folders included, relative to it.
QStringList filesBelow(const QString& folder)
{
    QStringList out;
    // Hidden entries are asked for because the resume folder starts with a dot; without them a
    // leftover sidecar would go unseen.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

} // namespace

// A name as long as ext4 takes (255 bytes) is received: its partial file gets a shorter name of ours, and a second
// file of that name a numbered name whose start is shortened to fit. A name or a path longer than the receiver takes
// is declined with a reason that says so, before anything is written.
TEST_F(FileTransfer, ALongestNameIsReceivedAndALongerOneIsDeclinedForWhatItIs)
{
    // 248 letters, a hyphen, two bytes for ü and four for .bin make 255, the limit being in bytes
    // and not characters.
    const QString longest = QString(248, u'n') + "-ü.bin"; // 255 bytes in UTF-8
    ASSERT_EQ(longest.toUtf8().size(), 255);
    // The number needs 4 bytes and .bin another 4, which leaves 247 for the start of the name: 255
    // again.
    const QString numbered = QString(247, u'n') + " (2).bin";
    const QByteArray data = pattern(300'000, 9);
    const QByteArray second = pattern(200'000, 10);
    writeFile(source(longest), data);
    writeFile(source("again/" + longest), second);
    b.service->setAutoAcceptPaired(true);
    const QString id = sendAndWait({source(longest)});
    EXPECT_EQ(b.ended.value(id), TransferState::completed);
    EXPECT_EQ(a.ended.value(id), TransferState::completed);
    const QString againId = sendAndWait({source("again/" + longest)});
    EXPECT_EQ(b.ended.value(againId), TransferState::completed);
    EXPECT_EQ(readFile(b.dl(longest)), data);
    EXPECT_EQ(readFile(b.dl(numbered)), second);
    // The whole listing: two files, and neither a partial file nor a sidecar. The numbered name
    // sorts first, as a space comes before n at the place where the two differ.
    EXPECT_EQ(filesBelow(b.downloads()), (QStringList{numbered, longest}));
    const QString folder = QFileInfo(b.downloads()).canonicalFilePath();
    ASSERT_TRUE(pumpUntil([&] { return a.history().size() == 2 && b.history().size() == 2; }));
    // For a transfer of one file the record names the file itself: the source path at the sender,
    // the final name at the receiver, so the second receive shows the shortened, numbered name.
    for (const auto& [transferId, sent, saved] : {std::tuple{id, source(longest), folder + u'/' + longest},
             std::tuple{againId, source("again/" + longest), folder + u'/' + numbered}}) {
        EXPECT_EQ(a.recorded(transferId), TransferState::completed);
        EXPECT_EQ(b.recorded(transferId), TransferState::completed);
        for (const TransferRecord& r : a.history() + b.history()) {
            if (r.id == transferId) {
                EXPECT_EQ(r.savedPath, r.direction == TransferDirection::send ? sent : saved);
            }
        }
    }

    QStringList refused;
    QObject::connect(b.service.get(), &TransferService::receiveRefused,
        [&](const QString&, const QString& reason) { refused << reason; });
    QString deep;
    // Each folder name is 200 bytes long and fine on its own, so it is only the length of the
    // whole path that can be refused.
    for (int i = 0; i < 25; ++i)
        deep += QString(200, QChar(u'a' + i)) + u'/';
    deep += "f.bin"; // 5,030 bytes
    for (const auto& [name, path] : {std::pair<const char*, QString>{"a 304-byte name", QString(300, u'x') + ".bin"},
             std::pair<const char*, QString>{"a 5,030-byte path", deep}}) {
        SCOPED_TRACE(name);
        refused.clear();
        RawSender raw(a, b);
        raw.offer(offerOf(a, "long" + QString::number(path.size()), {{path, QByteArray("x")}}));
        ASSERT_TRUE(pumpUntil([&] { return raw.closed; }));
        const Json answer = Json::parse(raw.received.toStdString(), nullptr, false);
        EXPECT_EQ(answer.value("type", ""), "transfer_decline") << raw.received.toStdString();
        EXPECT_EQ(answer.value("reason", ""), kDeclineNameTooLong.toStdString());
        EXPECT_EQ(refused, QStringList{kDeclineNameTooLong});
    }
    EXPECT_EQ(filesBelow(b.downloads()), (QStringList{numbered, longest}));
}

// A file that cannot be given its name or any numbered one fails the receive, which is then not recorded as
// completed, and nothing of it stays under a partial name; the files before it stay placed, none after it is.
TEST_F(FileTransfer, AFileThatCannotBePlacedFailsTheReceiveAndLeavesNoPartialFile)
{
    writeFile(b.dl("f.txt"), "taken");
    // Takes each numbered name up to the highest one that is tried, so the receive runs out of
    // names after all bytes have arrived intact.
    for (int n = 2; n <= kMaxNumberedName; ++n)
        writeFile(b.dl(QStringLiteral("f (%1).txt").arg(n)), "taken");
    writeFile(source("f.txt"), "mine");
    writeFile(source("before.txt"), "before");
    writeFile(source("after.txt"), "after");
    b.service->setAutoAcceptPaired(true);
    // The files go in the order given. Alone, the failing file is also the last one; among others,
    // it has one before it that must stay and one after it that must not appear.
    for (const auto& [what, files] : {std::pair{"alone", QStringList{"f.txt"}},
             std::pair{"among others", QStringList{"before.txt", "f.txt", "after.txt"}}}) {
        SCOPED_TRACE(what);
        QStringList paths;
        for (const QString& file : files)
            paths << source(file);
        const QString id = sendAndWait(paths);
        EXPECT_EQ(b.ended.value(id), TransferState::failed);
        EXPECT_TRUE(pumpUntil([&] { return b.recorded(id) == TransferState::failed; }));
        EXPECT_EQ(filesBelow(b.downloads()).filter(kPartialSuffix), QStringList{});
        EXPECT_EQ(readFile(b.dl("f (9999).txt")), "taken");
    }
    EXPECT_EQ(readFile(b.dl("before.txt")), "before");
    EXPECT_FALSE(QFileInfo::exists(b.dl("after.txt")));
}

namespace {

// Runs the current test again in a child process with a mount namespace of its own (root only), where it may mount
// a small disk; true in that child. Elsewhere the test is ended by the child's result.
bool inOwnMountNamespace()
{
    // The variable marks the child: without it the test would start a child from within the child,
    // and so on.
    return qEnvironmentVariableIsSet("TAVELO_TEST_OWN_MOUNT_NAMESPACE");
}

void runInOwnMountNamespace()
{
    // The skip, like the ASSERT below, leaves only this function, so the caller has to return
    // right after the call.
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small disk needs root";
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TAVELO_TEST_OWN_MOUNT_NAMESPACE", "1");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Private propagation keeps the mount from showing up outside the child's namespace. The
    // filter names this one test, so the child runs nothing else.
    child.start("unshare",
        {"--mount", "--propagation", "private", QCoreApplication::applicationFilePath(),
            QStringLiteral("--gtest_filter=%1.%2").arg(info->test_suite_name(), info->name())});
    ASSERT_TRUE(child.waitForFinished(60'000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // An exit code of 0 is not enough: a filter that matches nothing and a skipped test give it as
    // well.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

// A tmpfs of `bytes` mounted at `folder` for the object's life.
struct SmallDisk {
    QString folder;
    bool mounted = false;
    SmallDisk(const QString& at, qint64 bytes)
        : folder(at)
    {
        // The mount point has to exist. If mounting fails, mounted stays false, the test reports
        // it, and the destructor leaves the folder alone.
        QDir().mkpath(at);
        const QByteArray options = "size=" + QByteArray::number(bytes);
        mounted = ::mount("tmpfs", QFile::encodeName(at).constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~SmallDisk()
    {
        // A lazy unmount works even while the engine still holds files open there; a plain one
        // would fail as busy.
        if (mounted)
            ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
    }
    // Writes into `name` until the disk is full.
    void fill(const QString& name) const
    {
        QFile f(folder + u'/' + name);
        if (!f.open(QIODevice::WriteOnly))
            return;
        const QByteArray block(64 * 1024, 'f');
        // The flush sends each block to the disk, as QFile buffers writes and a full disk would
        // otherwise show only later. The first block that does not go through ends the loop.
        while (f.write(block) == block.size() && f.flush()) { }
    }
};

} // namespace

// A full disk leaves nothing of a failed receive: an offer larger than the free space is declined before anything
// is written, and a disk that fills during a receive takes the partial file with it when no resume state can be
// written beside it.
TEST_F(FileTransfer, AFullDiskKeepsNothingOfAFailedReceive)
{
    // The process started by the test runner hands the work to a child and stops here; the child
    // comes through with the variable set and does the rest.
    if (!inOwnMountNamespace()) {
        runInOwnMountNamespace();
        return;
    }
    const SmallDisk disk(b.dl("small"), 4 * 1024 * 1024);
    ASSERT_TRUE(disk.mounted) << "tmpfs not mounted";
    b.service->setDownloadDir(disk.folder);
    b.service->setAutoAcceptPaired(true);
    QStringList refused;
    QObject::connect(b.service.get(), &TransferService::receiveRefused,
        [&](const QString&, const QString& reason) { refused << reason; });

    // More than the disk holds: declined at once, with the reason.
    writeFile(source("large.bin"), pattern(6 * 1024 * 1024, 1));
    const QString id = runTask(a.service->sendFiles(b.id(), {source("large.bin")}));
    a.follow(id);
    ASSERT_TRUE(pumpUntil([&] { return a.ended.contains(id) && !refused.isEmpty(); }));
    EXPECT_EQ(a.ended.value(id), TransferState::failed);
    EXPECT_FALSE(b.ended.contains(id));
    EXPECT_EQ(refused, QStringList{kDeclineNoFreeSpace});
    EXPECT_EQ(filesBelow(disk.folder), QStringList{});

    // Room when offered; the disk fills before the bytes come.
    const QByteArray data = pattern(2 * 1024 * 1024, 2);
    RawSender raw(a, b);
    raw.offer(offerOf(a, "fill00000001", {{"fits.bin", data}}));
    ASSERT_TRUE(raw.waitForAnswerOrClose());
    ASSERT_TRUE(raw.received.contains("\"transfer_accept\"")) << raw.received.toStdString();
    disk.fill("filler");
    raw.write(data);
    ASSERT_TRUE(pumpUntil([&] { return b.ended.contains("fill00000001"); }));
    EXPECT_EQ(b.ended.value("fill00000001"), TransferState::failed);
    // Only the filler may be left. A partial file without its sidecar could not be resumed and
    // would just take up space.
    EXPECT_TRUE(pumpUntil([&] { return filesBelow(disk.folder) == QStringList{"filler"}; }))
        << filesBelow(disk.folder).join(", ").toStdString();
}

// The settings lose the device id and the next start finds no key store: once the store is back, the device is
// the one its peers paired with, and they take its files again.
TEST_F(FileTransfer, APairedPeerTakesOurFilesAgainOnceTheKeyStoreIsBack)
{
    const QString id = a.id();
    // With the id gone from the settings and the key store failing to read, this start has nothing
    // to take its identity from. It must not replace what is stored: the next start has to find
    // the old identity again.
    a.prefs->remove(NativeTransferService::kDeviceIdKey);
    a.secrets->faults.fail("read", {}, SecureStoreError("OtherError", "no key store"));
    a.restart();
    EXPECT_EQ(a.service->identity().outcome(), IdentityOutcome::keyStoreUnreadable);
    a.secrets->faults.clear();
    a.restart();
    // The same id, though the test never put it back into the settings: it has to come out of the
    // key store.
    EXPECT_EQ(a.id(), id);
    a.sees(b);
    b.sees(a);

    writeFile(source("note.txt"), "still us");
    b.service->setAutoAcceptPaired(true);
    // b was neither restarted nor paired again, so its pinned certificate has to match the one a
    // shows now.
    const QString sent = sendAndWait({source("note.txt")});
    EXPECT_EQ(a.ended.value(sent), TransferState::completed);
    EXPECT_EQ(b.ended.value(sent), TransferState::completed);
    EXPECT_EQ(readFile(b.dl("note.txt")), "still us");
}

// An announcement puts an address to try beside the known one: a send tries the known address first, and the new one
// becomes the device's address (and its remembered one) only once the pinned certificate answered there.
TEST_F(FileTransfer, AnAnnouncedAddressIsTakenOnceThePinnedCertificateAnswersThere)
{
    Discovery& discovery = internalsOf(*a.service).discovery();
    // Reads the preference afresh at each call, so the same expression can show it before and
    // after the send; an absent value reads as an empty object.
    const auto remembered = [&] { return a.prefs->getString(PeerAddressBook::kRememberedKey).value_or("{}"); };
    // Where b was: nothing listens there any more.
    QTcpServer gone;
    // Listening and closing again yields a port where a connection is refused at once, on a
    // loopback address other than the one b uses.
    ASSERT_TRUE(gone.listen(QHostAddress("127.0.0.2")));
    const quint16 deadPort = gone.serverPort();
    gone.close();
    // The dead address is made the known one, so the send has to try it, fail and go on to the
    // announced one.
    discovery.putDevice(b.reachable().copyWith({.ipAddress = "127.0.0.2", .port = deadPort}));
    const DeviceInfo announced = b.reachable();
    const QByteArray datagram = QByteArray::fromStdString(
        Json{{"magic", "TAVELO_TRANSFER_V1"}, {"type", "discovery"}, {"device", announced.toJson()}}.dump());
    // The datagram carries no proof of who sent it, so until a connection shows the certificate,
    // the known address stays and nothing is remembered.
    discovery.handleDatagram(datagram, QHostAddress("127.0.0.1"));
    EXPECT_EQ(discovery.device(b.id())->ipAddress, "127.0.0.2");
    EXPECT_FALSE(remembered().contains("127.0.0.1"));

    writeFile(source("moved.txt"), "found you");
    b.service->setAutoAcceptPaired(true);
    const QString id = sendAndWait({source("moved.txt")});
    EXPECT_EQ(b.ended.value(id), TransferState::completed);
    // The connection made by the send is the proof, and now both the device entry and the
    // preference have the new address.
    EXPECT_EQ(discovery.device(b.id())->ipAddress, "127.0.0.1");
    EXPECT_EQ(remembered(), QString(R"({"%1":"127.0.0.1"})").arg(b.id()));
}

TEST_F(FileTransfer, MismatchingBytesFailTheFileAndKeepTheOnesBefore)
{
    b.service->setAutoAcceptPaired(true);
    RawSender raw(a, b);
    raw.offer(offerOf(a, "bad000000001", {{"ok.txt", "fine"}, {"bad.txt", "good"}, {"never.txt", "zzz"}}));
    ASSERT_TRUE(raw.waitForAnswerOrClose());
    // evil is as long as good, so the files are still cut at the right places and the digest alone
    // can tell the difference.
    raw.write("fine" + QByteArray("evil") + "zzz");
    ASSERT_TRUE(pumpUntil([&] { return b.ended.contains("bad000000001"); }));
    EXPECT_EQ(b.ended.value("bad000000001"), TransferState::failed);
    EXPECT_EQ(readFile(b.dl("ok.txt")), "fine");
    EXPECT_FALSE(QFileInfo::exists(b.dl("bad.txt")));
    // Bytes that failed their digest are not kept for a resume, which would only build on them.
    EXPECT_FALSE(QFileInfo::exists(b.dl("bad.txt.tavelopart")));
    EXPECT_FALSE(QFileInfo::exists(b.dl("never.txt.tavelopart")));
    ASSERT_TRUE(pumpUntil([&] { return raw.closed; }));
}

// Small files come many to a write: each is checked before it gets its final name, and they get their names in
// order, so a bad one leaves the ones before it placed and dated, and nothing of itself or the ones after it.
TEST_F(FileTransfer, ABadFileAmongManySmallOnesLeavesTheOnesBeforePlacedAndNothingElse)
{
    constexpr qint64 kModifiedMs = 1'600'000'000'123;
    QList<std::pair<QString, QByteArray>> files;
    QByteArray stream;
    for (int i = 0; i < 40; ++i) {
        // Sizes differ from file to file and number 7 is empty, so a cut at the wrong place would
        // spoil each digest after it.
        files.append({QStringLiteral("many/f%1.bin").arg(i, 2, 10, QChar(u'0')), pattern(i == 7 ? 0 : 500 + i, i)});
        // File 25 gets its right number of bytes from another seed: the stream stays in step and
        // the digest is all that is wrong.
        stream += i == 25 ? pattern(500 + i, 99) : files.last().second;
    }
    b.service->setAutoAcceptPaired(true);
    RawSender raw(a, b);
    raw.offer(offerOf(a, "many00000001", files, kModifiedMs));
    ASSERT_TRUE(raw.waitForAnswerOrClose());
    ASSERT_TRUE(raw.received.contains("\"transfer_accept\"")) << raw.received.toStdString();
    raw.write(stream);
    ASSERT_TRUE(pumpUntil([&] { return b.ended.contains("many00000001"); }));
    EXPECT_EQ(b.ended.value("many00000001"), TransferState::failed);
    QStringList expected;
    for (int i = 0; i < 25; ++i) {
        const auto& [name, data] = files.at(i);
        ASSERT_TRUE(readFile(b.dl(name)) == data) << name.toStdString();
        EXPECT_EQ(QFileInfo(b.dl(name)).lastModified().toMSecsSinceEpoch(), kModifiedMs) << name.toStdString();
        expected.append(QFileInfo(name).fileName());
    }
    // Hidden entries are listed too, so a leftover partial file or a file after number 24 would
    // show up.
    EXPECT_EQ(
        QDir(b.dl("many")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
        expected);
    ASSERT_TRUE(pumpUntil([&] { return raw.closed; }));
}

// A send of small files cut short resumes after the files already placed, none of them sent or named again.
TEST_F(FileTransfer, ASmallFilesReceiveCutShortResumesAfterTheFilesPlaced)
{
    constexpr qint64 kModifiedMs = 1'650'000'000'000;
    QList<std::pair<QString, QByteArray>> files;
    for (int i = 0; i < 30; ++i) {
        files.append({QStringLiteral("cut/f%1.bin").arg(i, 2, 10, QChar(u'0')), pattern(1000 + i, i)});
        writeFile(source(files.last().first), files.last().second);
        QFile f(source(files.last().first));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // The sources get the same date that the first offer names, so the real send offers these
        // files as the same ones.
        ASSERT_TRUE(
            f.setFileTime(QDateTime::fromMSecsSinceEpoch(kModifiedMs, Qt::UTC), QFileDevice::FileModificationTime));
    }
    QByteArray stream;
    for (int i = 0; i < 20; ++i)
        stream += files.at(i).second;
    // Files 0 to 19 whole and 400 of the 1,020 bytes of file 20: the resume has to start inside
    // it.
    stream += files.at(20).second.left(400);
    b.service->setAutoAcceptPaired(true);
    {
        RawSender raw(a, b);
        raw.offer(offerOf(a, "cutsmall0001", files, kModifiedMs));
        ASSERT_TRUE(raw.waitForAnswerOrClose());
        ASSERT_TRUE(raw.received.contains("\"transfer_accept\"")) << raw.received.toStdString();
        raw.write(stream);
        ASSERT_TRUE(pumpUntil([&] { return QFileInfo(b.dl("cut/f20.bin.tavelopart")).size() == 400; }));
    }
    ASSERT_TRUE(pumpUntil([&] { return b.ended.contains("cutsmall0001"); }));
    ASSERT_TRUE(pumpUntil([&] { return !QDir(b.dl(".tavelo-resume")).isEmpty(); }));

    const QString id = sendAndWait({source("cut")});
    EXPECT_EQ(b.ended.value(id), TransferState::completed);
    for (const auto& [name, data] : std::as_const(files))
        ASSERT_TRUE(readFile(b.dl(name)) == data) << name.toStdString();
    // 30 entries mean that no numbered copy and no partial file was left beside the files.
    EXPECT_EQ(QDir(b.dl("cut")).entryList(QDir::Files | QDir::Hidden).size(), files.size())
        << QDir(b.dl("cut")).entryList(QDir::Files | QDir::Hidden).join(u' ').toStdString();
}

TEST_F(FileTransfer, OffersThatASoundSenderNeverMakesAreRefused)
{
    b.service->setAutoAcceptPaired(true);
    const QString digest = sha256Hex("x");
    // Takes Json values, not typed ones, so that a case can put a number where a text belongs.
    const auto file = [&](Json path, Json size, Json sha) {
        return Json{{"relativePath", path}, {"size", size}, {"mimeType", "application/octet-stream"}, {"sha256", sha}};
    };
    const auto offer = [&](const char* id, Json files, qint64 total) {
        Json o = offerOf(a, id, {});
        o["files"] = std::move(files);
        o["totalSize"] = total;
        return o;
    };
    const std::string d = digest.toStdString();
    // In the first case the sizes -1 and 2 add up to the stated total of 1, so only a look at each
    // size finds it. In the overflow case INT64_MAX + 2 does not fit 64 bits and would wrap to a
    // negative sum, which is below the total of 1.
    struct Case {
        const char* name;
        Json offer;
    };
    // Malformed offers are closed without an answer; offers that only this system's own name checks refuse are
    // declined with the reason, so that the sender does not take them for a cancel.
    const Case refused[] = {
        {"negative size", offer("n1", Json::array({file("a", -1, d), file("b", 2, d)}), 1)},
        {"sizes above the total", offer("n2", Json::array({file("a", 1, d), file("b", 1, d)}), 1)},
        {"sizes that overflow", offer("n3", Json::array({file("a", INT64_MAX, d), file("b", 2, d)}), 1)},
        {"upper-case digest", offer("n5", Json::array({file("a", 1, digest.toUpper().toStdString())}), 1)},
        {"short digest", offer("n4", Json::array({file("a", 1, d.substr(1))}), 1)},
        {"relative path not a text", offer("n11", Json::array({file(5, 1, d)}), 1)},
        {"negative total", offer("n12", Json::array(), -1)},
    };
    for (const Case& c : refused) {
        RawSender raw(a, b);
        raw.offer(c.offer);
        ASSERT_TRUE(raw.waitForAnswerOrClose()) << c.name;
        EXPECT_TRUE(raw.closed) << c.name;
        EXPECT_EQ(raw.received, QByteArray()) << c.name;
    }
    // a/b and a\b count as the same file, so a backslash is taken as a separator before names are
    // compared. The NUL case gives its length explicitly, as the text would otherwise end at the
    // NUL.
    const struct {
        const char* name;
        Json offer;
        const char* reason;
    } declined[] = {
        {"NUL in a name", offer("n6", Json::array({file(std::string("a\0b", 3), 1, d)}), 1),
            "A file name holds a control character"},
        {"newline in a name", offer("n7", Json::array({file("a\nb", 1, d)}), 1),
            "A file name holds a control character"},
        {"partial-file name", offer("n8", Json::array({file("x.tavelopart", 1, d)}), 1),
            "A file name is reserved for partial files"},
        {"resume folder", offer("n9", Json::array({file(".tavelo-resume/k.json", 1, d)}), 1),
            "A file name is reserved for partial files"},
        {"same file twice", offer("n10", Json::array({file("a/b", 1, d), file("a\\b", 1, d)}), 2),
            "Two files have the same name"},
    };
    for (const auto& c : declined) {
        RawSender raw(a, b);
        raw.offer(c.offer);
        ASSERT_TRUE(pumpUntil([&] { return raw.closed; })) << c.name;
        const Json answer = Json::parse(raw.received.toStdString(), nullptr, false);
        EXPECT_EQ(answer.value("type", ""), "transfer_decline") << c.name << raw.received.toStdString();
        EXPECT_EQ(answer.value("reason", ""), c.reason) << c.name;
    }
    EXPECT_TRUE(b.ended.isEmpty());
    EXPECT_TRUE(QDir(b.downloads()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());

    // 10 GiB is accepted, one byte more is declined.
    for (auto [id, size, accepted] : {std::tuple{"big0000001", IncomingOffers::kMaxTransferBytes, true},
             std::tuple{"big0000002", IncomingOffers::kMaxTransferBytes + 1, false}}) {
        // Only the stated size matters: no byte of the file is sent, and the link is cut when raw
        // goes out of scope.
        RawSender raw(a, b);
        raw.offer(offer(id, Json::array({file("huge.bin", size, d)}), size));
        ASSERT_TRUE(raw.waitForAnswerOrClose()) << id;
        const Json answer = Json::parse(raw.received.toStdString(), nullptr, false);
        if (accepted) {
            // Within the size rule; a disk with less than 10 GiB free declines it for its own reason.
            if (answer.value("type", "") == "transfer_decline")
                EXPECT_EQ(answer.value("reason", ""), kDeclineNoFreeSpace.toStdString()) << raw.received.toStdString();
            else
                EXPECT_EQ(answer.value("type", ""), "transfer_accept") << raw.received.toStdString();
        } else {
            EXPECT_EQ(answer.dump(),
                R"({"type":"transfer_decline","magic":"TAVELO_TRANSFER_V1","reason":"Transfer too large"})");
        }
    }
}

// The lateness of a 50 ms timer on the event loop while a large file is sent and received in this process: a figure
// for the record (64 MiB here; TAVELO_RECEIVE_MIB=1024 measures 1 GiB), not a bound a loaded machine could break.
TEST_F(FileTransfer, EventLoopLatenessWhileALargeFileIsReceived)
{
    // Unset, zero or not a number gives 64, and a negative number is raised to 1.
    const qint64 mib = std::max(1, qEnvironmentVariableIntValue("TAVELO_RECEIVE_MIB") ?: 64);
    {
        QFile f(source("large.bin"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QByteArray block = pattern(1 << 20, 7);
        for (qint64 i = 0; i < mib; ++i)
            ASSERT_EQ(f.write(block), block.size());
    }
    b.service->setAutoAcceptPaired(true);
    test::LoopLateness watch;
    const QString id = runTask(a.service->sendFiles(b.id(), {source("large.bin")}));
    a.follow(id);
    // The receiving connection decrypts on a thread of its own once the file's bytes flow.
    bool offLoop = false;
    // offLoop keeps a true once seen, because the connection may be gone by the next look; the end
    // of the transfer also stops the wait, so a receive that never left the loop fails the check
    // at once.
    ASSERT_TRUE(pumpUntil(
        [&] {
            for (PeerConnection* c : internalsOf(*b.service).transferServer().connections())
                offLoop = offLoop || c->onOwnThread();
            return offLoop || b.ended.contains(id);
        },
        900'000));
    EXPECT_TRUE(offLoop);
    ASSERT_TRUE(pumpUntil([&] { return a.ended.contains(id) && b.ended.contains(id); }, 900'000));
    watch.stop();
    EXPECT_EQ(b.ended.value(id), TransferState::completed);
    EXPECT_EQ(QFileInfo(b.dl("large.bin")).size(), mib << 20);
    std::printf("[ figure ] %lld MiB sent and received in %lld ms; the 50 ms timer was at most %lld ms late "
                "(at %lld ms, %d ticks)\n",
        qlonglong(mib), qlonglong(watch.elapsedMs()), qlonglong(watch.worstMs()), qlonglong(watch.worstAtMs()),
        watch.ticks());
    EXPECT_GT(watch.ticks(), 0);
}

// A file of `mib` MiB of the test pattern.
static void writeLarge(const QString& path, qint64 mib)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Each MiB gets its own seed, since the pattern repeats after 512 KiB and whole MiBs of one
    // seed would be equal.
    for (qint64 i = 0; i < mib; ++i)
        ASSERT_EQ(f.write(pattern(1 << 20, int(i))), 1 << 20);
}

// A send stopped part way, by either side or by the sender quitting: both ends see one final event, nothing appears
// under the final name, and the next send resumes from the bytes on disk and delivers the file whole.
TEST_F(FileTransfer, ASendStoppedMidFileByEitherSideEndsBothAndTheNextSendResumes)
{
    struct Case {
        const char* name;
        std::function<void(const QString& id)> stop;
        TransferState senderEnd;
    };
    const Case cases[] = {
        {"cancelled by the sender", [this](const QString& id) { runTask(a.service->cancelTransfer(id)); },
            TransferState::cancelled},
        {"cancelled by the receiver", [this](const QString& id) { runTask(b.service->cancelTransfer(id)); },
            TransferState::cancelled},
        {"the sender quits", [this](const QString&) { runTask(disposeTransferService(*a.service)); },
            TransferState::failed},
    };
    writeLarge(source("big.bin"), 48);
    const QByteArray whole = readFile(source("big.bin"));
    b.service->setAutoAcceptPaired(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases build on one another: what one leaves in the partial file is where the next
        // resumes. Waiting for a MiB more than that makes sure that the stop falls into moving
        // data.
        const qint64 before = QFileInfo(b.dl("big.bin.tavelopart")).size(); // 0, or what a resume starts from
        const QString id = runTask(a.service->sendFiles(b.id(), {source("big.bin")}));
        a.follow(id);
        ASSERT_TRUE(pumpUntil(
            [&] {
                return b.service->activeTransfers().isActive(id)
                    && QFileInfo(b.dl("big.bin.tavelopart")).size() > before + (1 << 20);
            },
            120'000));
        c.stop(id);
        ASSERT_TRUE(pumpUntil([&] { return b.ended.contains(id) && !b.service->activeTransfers().isActive(id); }));
        EXPECT_NE(b.ended.value(id), TransferState::completed);
        // In the case of the quit the sender's own end is not looked at; failed serves to pick
        // that case out and restart its engine below.
        if (c.senderEnd == TransferState::cancelled) {
            ASSERT_TRUE(pumpUntil([&] { return a.ended.contains(id); }));
            EXPECT_EQ(a.ended.value(id), TransferState::cancelled);
        }
        EXPECT_FALSE(QFileInfo::exists(b.dl("big.bin")));
        if (c.senderEnd == TransferState::failed) {
            a.restart();
            a.sees(b);
            b.sees(a);
        }
    }
    ASSERT_TRUE(pumpUntil([&] { return !QDir(b.dl(".tavelo-resume")).isEmpty(); }));
    const QString id = sendAndWait({source("big.bin")});
    EXPECT_EQ(b.ended.value(id), TransferState::completed);
    EXPECT_TRUE(readFile(b.dl("big.bin")) == whole);
    EXPECT_FALSE(QFileInfo::exists(b.dl("big (2).bin")));
    EXPECT_FALSE(QFileInfo::exists(b.dl("big.bin.tavelopart")));
}

// Many small files in one send: each cut from the stream at its size, across the blocks the sender reads.
TEST_F(FileTransfer, ManySmallFilesArriveWhole)
{
    QHash<QString, QByteArray> files;
    for (int i = 0; i < 600; ++i) {
        const QString name = QStringLiteral("small/d%1/f%2.bin").arg(i / 100).arg(i);
        // Every seventh file is empty; the others have 1 to 9,000 bytes, such as 978 for file 1,
        // so ends of files fall at irregular places in the blocks.
        files.insert(name, pattern(i % 7 == 0 ? 0 : 1 + (i * 977) % 9000, i));
        writeFile(source(name), files.value(name));
    }
    b.service->setAutoAcceptPaired(true);
    const QString id = sendAndWait({source("small")});
    EXPECT_EQ(a.ended.value(id), TransferState::completed);
    ASSERT_EQ(b.ended.value(id), TransferState::completed);
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        ASSERT_TRUE(readFile(b.dl(it.key())) == it.value()) << it.key().toStdString();
}

TEST_F(FileTransfer, AFileWithoutADigestIsReceivedIntact)
{
    b.service->setAutoAcceptPaired(true);
    const QByteArray checked = pattern(70'000, 3), unchecked = pattern(130'001, 4);
    Json o = offerOf(a, "nodigest0001", {{"checked.bin", checked}, {"unchecked.bin", unchecked}});
    // Digest and resume key are both optional: the offer without them is still accepted.
    o["files"][1].erase("sha256");
    o.erase("resumeKey");
    RawSender raw(a, b);
    raw.offer(o);
    ASSERT_TRUE(raw.waitForAnswerOrClose());
    ASSERT_TRUE(raw.received.contains("transfer_accept")) << raw.received.toStdString();
    raw.write(checked + unchecked);
    raw.connection->socket()->disconnectFromHost(); // the last file is placed when the stream ends
    ASSERT_TRUE(pumpUntil([&] { return b.ended.contains("nodigest0001"); }));
    EXPECT_EQ(b.ended.value("nodigest0001"), TransferState::completed);
    EXPECT_EQ(readFile(b.dl("checked.bin")), checked);
    EXPECT_EQ(readFile(b.dl("unchecked.bin")), unchecked);
}

// Three senders compete: the first holds the partial file half written, the second offers the same
// name under a new id, the third another name under the first's id. Each conflict must stop the
// newcomer and leave the first receive untouched, which then finishes with aaaa.
TEST_F(FileTransfer, OnePartialFileHasOneWriterAndATransferIdOneOffer)
{
    b.service->setAutoAcceptPaired(true);
    RawSender first(a, b);
    first.offer(offerOf(a, "same00000001", {{"IMG_0001.jpg", "aaaa"}}));
    ASSERT_TRUE(first.waitForAnswerOrClose());
    ASSERT_TRUE(first.received.contains("transfer_accept"));
    first.write("aa");
    ASSERT_TRUE(pumpUntil([&] { return QFileInfo(b.dl("IMG_0001.jpg.tavelopart")).size() == 2; }));

    // Another receive of the same name fails at once, without touching the partial file.
    RawSender second(a, b);
    second.offer(offerOf(a, "same00000002", {{"IMG_0001.jpg", "bbbb"}}));
    ASSERT_TRUE(second.waitForAnswerOrClose());
    EXPECT_FALSE(second.received.contains("transfer_accept"));
    ASSERT_TRUE(pumpUntil([&] { return b.recorded("same00000002").has_value(); }));
    EXPECT_EQ(b.recorded("same00000002"), TransferState::failed);

    // An offer under an id that is already receiving is refused.
    RawSender third(a, b);
    third.offer(offerOf(a, "same00000001", {{"other.jpg", "cc"}}));
    ASSERT_TRUE(third.waitForAnswerOrClose());
    EXPECT_TRUE(third.closed);
    EXPECT_EQ(third.received, QByteArray());

    first.write("aa");
    first.connection->socket()->disconnectFromHost();
    ASSERT_TRUE(pumpUntil([&] { return b.ended.contains("same00000001"); }));
    EXPECT_EQ(b.ended.value("same00000001"), TransferState::completed);
    EXPECT_EQ(readFile(b.dl("IMG_0001.jpg")), "aaaa");
    EXPECT_FALSE(QFileInfo::exists(b.dl("other.jpg")));
}

TEST_F(FileTransfer, ALinkOutOfTheDownloadFolderIsNotFollowed)
{
    QTemporaryDir outside;
    QDir().mkpath(b.downloads());
    ASSERT_EQ(::symlink(QFile::encodeName(outside.path()).constData(), QFile::encodeName(b.dl("out")).constData()), 0);
    b.service->setAutoAcceptPaired(true);
    RawSender raw(a, b);
    raw.offer(offerOf(a, "esc000000001", {{"out/x.txt", "xx"}}));
    ASSERT_TRUE(raw.waitForAnswerOrClose());
    // The link is found once the offer has become a transfer, so it ends as a recorded failure and
    // not as a decline.
    ASSERT_TRUE(pumpUntil([&] { return b.recorded("esc000000001").has_value(); }));
    EXPECT_EQ(b.recorded("esc000000001"), TransferState::failed);
    EXPECT_TRUE(raw.closed);
    EXPECT_FALSE(raw.received.contains("transfer_accept"));
    EXPECT_TRUE(QDir(outside.path()).isEmpty());
}

TEST_F(FileTransfer, AFileThatShrinksAfterTheOfferFailsTheSend)
{
    writeFile(source("log.txt"), pattern(100'000, 5));
    const QString id = runTask(a.service->sendFiles(b.id(), {source("log.txt")}));
    a.follow(id);
    ASSERT_TRUE(pumpUntil([&] { return b.offers.size() == 1; }));
    // Replaced after the offer was shown and before it is accepted: the size and digest have been
    // given already, and 9 bytes cannot fill the 100,000 promised.
    writeFile(source("log.txt"), "short now");
    runTask(b.service->acceptTransfer(id));
    ASSERT_TRUE(pumpUntil([&] { return a.ended.contains(id) && b.ended.contains(id); }));
    EXPECT_EQ(a.ended.value(id), TransferState::failed);
    EXPECT_EQ(b.ended.value(id), TransferState::failed);
    EXPECT_FALSE(QFileInfo::exists(b.dl("log.txt")));
}

// A receiver that answers each offer with a scripted accept and keeps the raw bytes that follow.
struct ScriptedReceiver {
    Json offer;
    QByteArray bytes;
    bool closed = false;
    QMetaObject::Connection watching;

    // The server outlives this object, and the handler writes to its members.
    ~ScriptedReceiver() { QObject::disconnect(watching); }
    ScriptedReceiver(const Engine& engine, Json accept)
    {
        TransferServer& server = internalsOf(*engine.service).transferServer();
        server.registerHandler("transfer_offer", [this, accept](PeerConnection* c, const Json& m) {
            offer = m;
            bytes.clear();
            closed = false;
            // Done before the accept is written, so that file bytes following it are not read as
            // lines of the protocol.
            c->takeOverForRawBytes([this](const QByteArray& b) { bytes += b; });
            const std::string line = accept.dump() + "\n";
            c->socket()->write(line.data(), qint64(line.size()));
        });
        watching = QObject::connect(
            &server, &TransferServer::connectionClosed, &server, [this](PeerConnection* c, const QString&) {
                // Bytes still in the socket are taken before closed is set, because a test
                // compares bytes as soon as it sees closed.
                if (c->socket() && c->socket()->bytesAvailable() > 0)
                    bytes += c->socket()->readAll();
                closed = true;
            });
    }
};

TEST_F(FileTransfer, TheSenderStreamsFromTheOffsetTheReceiverNames)
{
    const QByteArray one = pattern(100, 7), two = pattern(200, 8), three = pattern(300, 9);
    writeFile(source("set/1.bin"), one);
    writeFile(source("set/2.bin"), two);
    writeFile(source("set/3.bin"), three);
    const QByteArray all = one + two + three;
    struct Case {
        const char* name;
        Json resumeOffset; // null: absent
        qint64 from;
    };
    // The three files start at 0, 100 and 300 of 600 bytes, so 350 is byte 50 of the third. An
    // offset that is no integer or lies outside 0 to 600 counts as 0; 600 itself is valid and
    // sends nothing.
    const Case cases[] = {{"absent", nullptr, 0}, {"negative", -5, 0}, {"not an integer", 2.5, 0},
        {"beyond the end", 601, 0}, {"inside the third file", 350, 350}, {"the very end", 600, 600}};
    for (const Case& c : cases) {
        // The answer names x and not the id of the offer; the send goes on all the same.
        Json accept{{"magic", "TAVELO_TRANSFER_V1"}, {"type", "transfer_accept"}, {"transferId", "x"}};
        if (!c.resumeOffset.is_null())
            accept["resumeOffset"] = c.resumeOffset;
        ScriptedReceiver receiver(b, accept);
        const QString id = runTask(a.service->sendFiles(b.id(), {source("set")}));
        a.follow(id);
        ASSERT_TRUE(pumpUntil([&] { return a.ended.contains(id) && receiver.closed; })) << c.name;
        EXPECT_EQ(a.ended.value(id), TransferState::completed) << c.name;
        EXPECT_EQ(receiver.bytes, all.mid(c.from)) << c.name;

        QStringList keys;
        for (auto it = receiver.offer.begin(); it != receiver.offer.end(); ++it)
            keys << QString::fromStdString(it.key());
        // The order of the keys is checked too, not only their presence.
        EXPECT_EQ(keys,
            QStringList({"magic", "type", "transferId", "sender", "senderId", "senderName", "files", "totalSize",
                "resumeKey"}));
        EXPECT_EQ(receiver.offer["totalSize"], 600);
        EXPECT_EQ(receiver.offer["files"][2]["relativePath"], "set/3.bin");
        EXPECT_EQ(receiver.offer["files"][2]["sha256"], sha256Hex(three).toStdString());
    }
}

// The files are read ahead in blocks that run across file ends: every byte goes out once, in order, whether a file
// ends on a block's edge, is empty, or the resume offset falls inside a later block.
TEST_F(FileTransfer, BlocksReadAheadCarryFilesBackToBackAcrossBlockEdges)
{
    const qint64 block = FileSender::kStreamChunkBytes;
    // Together 4 * block - 1 bytes. The first file ends on a block edge and an empty one follows;
    // the next runs one byte into the following block. Of the offsets, block lies at that edge, 2
    // * block + 2 is the second byte of the three-byte file, and 3 * block is inside the last
    // file.
    const QByteArray files[]
        = {pattern(block, 1), QByteArray(), pattern(block + 1, 2), pattern(3, 3), pattern(2 * block - 5, 4)};
    QByteArray all;
    for (int i = 0; i < 5; ++i) {
        writeFile(source(QStringLiteral("edges/%1.bin").arg(i)), files[i]);
        all += files[i];
    }
    for (const qint64 from : {qint64(0), block, 2 * block + 2, 3 * block}) {
        Json accept{
            {"magic", "TAVELO_TRANSFER_V1"}, {"type", "transfer_accept"}, {"transferId", "x"}, {"resumeOffset", from}};
        ScriptedReceiver receiver(b, accept);
        const QString id = runTask(a.service->sendFiles(b.id(), {source("edges")}));
        a.follow(id);
        ASSERT_TRUE(pumpUntil([&] { return a.ended.contains(id) && receiver.closed; })) << from;
        EXPECT_EQ(a.ended.value(id), TransferState::completed) << from;
        EXPECT_TRUE(receiver.bytes == all.mid(from)) << from << ": " << receiver.bytes.size() << " bytes";
    }
}

TEST(IncomingOfferRules, AutoAcceptNeedsAPairedDeviceShowingItsPinnedCertificate)
{
    const QString pin(64, u'a');
    // Either switch is enough, but neither helps without pairing and two equal digests: a missing
    // pin, a missing certificate, another digest and a mere 63-character start of the right one
    // all fail.
    struct Case {
        bool global, perDevice, paired;
        std::optional<QString> pinned, presented;
        bool expected;
    };
    const Case cases[] = {
        {true, false, true, pin, pin, true},
        {false, true, true, pin, pin, true},
        {false, false, true, pin, pin, false},
        {true, true, false, pin, pin, false},
        {true, false, true, std::nullopt, pin, false},
        {true, false, true, pin, std::nullopt, false},
        {true, false, true, pin, QString(64, u'b'), false},
        {true, false, true, pin, pin.left(63), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IncomingOffers::shouldAutoAccept(c.global, c.perDevice, c.paired, c.pinned, c.presented), c.expected);
}

TEST(IncomingOfferRules, AcceptWithoutAskingOnlyForPairedDevicesAndSaved)
{
    auto prefs = std::make_shared<MemoryPreferenceStore>();
    NativeTransferService service(prefs, std::make_shared<FakeSecureStore>());
    runTask(service.initialize(TransferConfig{.deviceName = "x", .port = 0}));
    // For a device that is not paired the request is dropped, and the preference is not even
    // created.
    runTask(service.setAcceptWithoutAsking("stranger", true));
    EXPECT_FALSE(service.acceptsWithoutAsking("stranger"));
    EXPECT_FALSE(prefs->contains("auto_accept_devices"));
    DeviceInfo peer{.id = "peer000000000001", .name = "Peer"};
    ASSERT_TRUE(
        internalsOf(service).pairingRecorder().persist(peer.id, peer, QString(64, u'c'), service.identity().certPem()));
    runTask(service.setAcceptWithoutAsking(peer.id, true));
    EXPECT_TRUE(service.acceptsWithoutAsking(peer.id));
    EXPECT_EQ(prefs->getStringList("auto_accept_devices"), QStringList{peer.id});
    // Unpairing also takes the permission away, so a later pairing of the same device starts
    // without it.
    runTask(service.removePairedDevice(peer.id));
    EXPECT_FALSE(service.acceptsWithoutAsking(peer.id));
    EXPECT_EQ(prefs->getStringList("auto_accept_devices"), QStringList{});
}
