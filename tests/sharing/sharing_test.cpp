// The sharing holder over the recording fake service (reloads, failure prefixes, rename refusals), the share
// dialog's session answering the server's asks, and the QR code's modules.
#include "fake_transfer_service.h"
#include "features/sharing/share_link_session.h"
#include "features/sharing/sharing_notifier.h"
#include "features/sharing/ui/qr_code_item.h"
#include "qt_printers.h"
#include "run_task.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace tavelo::sharing {
namespace {

using test::drainEvents;
using test::runTask;

// `service` is declared before the notifier that refers to it, so it outlives it. `failures`
// collects each message of the `failed` signal, which lets the tests count posts as well as
// compare texts.
class SharingHolderTest : public ::testing::Test {
protected:
    test::FakeTransferService service;
    std::unique_ptr<SharingNotifier> sharing;
    QStringList failures;

    // The list is filled before the notifier is built, because the notifier loads by itself once
    // the event loop runs. drainEvents lets that load happen, and clearing the record afterwards
    // leaves each test with only the calls it caused.
    void SetUp() override
    {
        service.sharedDirectories = {{.path = "/home/me/Photos", .alias = "Photos", .readOnly = true},
            {.path = "/home/me/Docs", .alias = "Docs", .readOnly = false}};
        sharing = std::make_unique<SharingNotifier>(service);
        QObject::connect(sharing.get(), &SharingNotifier::failed, [this](const QString& m) { failures << m; });
        drainEvents();
        service.transferCalls.clear();
    }
    QStringList aliases() const
    {
        QStringList out;
        for (const auto& d : sharing->state().directories)
            out << d.alias + (d.readOnly ? " ro" : " rw");
        return out;
    }
};

TEST_F(SharingHolderTest, LoadsOnceAfterTheBuildAndAfterEachSuccessfulChange)
{
    EXPECT_EQ(aliases(), (QStringList{"Photos ro", "Docs rw"}));
    EXPECT_FALSE(sharing->state().isLoading);

    runTask(sharing->shareDirectory("/srv/Music", "Music", true));
    // Two toggles in a row only give false and then true if the reload after the first one has
    // brought the new value into the list, as each toggle sends the opposite of what the list
    // holds.
    runTask(sharing->toggleReadOnly("Photos"));
    runTask(sharing->toggleReadOnly("Photos"));
    runTask(sharing->renameDirectory("Docs", "Papers"));
    runTask(sharing->unshareDirectory("Music"));
    EXPECT_EQ(service.transferCallLines(),
        (QStringList{"shareDirectory /srv/Music Music true", "getSharedDirectories",
            "updateSharedDirectory Photos Photos false", "getSharedDirectories",
            "updateSharedDirectory Photos Photos true", "getSharedDirectories",
            "updateSharedDirectory Docs Papers false", "getSharedDirectories", "unshareDirectory Music",
            "getSharedDirectories"}));
    EXPECT_EQ(aliases(), (QStringList{"Photos ro", "Papers rw"}));
    EXPECT_TRUE(failures.isEmpty());
}

TEST_F(SharingHolderTest, FailuresTakeTheirPrefixKeepTheListAndSkipTheReload)
{
    // The calls are stored as functions so that each starts only after its failure is set. Rename
    // and toggle both fail in updateSharedDirectory, so only the prefix tells them apart.
    struct Case {
        const char* operation;
        std::function<QCoro::Task<void>()> call;
        QString message;
    } cases[] = {
        {"shareDirectory", [&] { return sharing->shareDirectory("/nope", "Nope", true); },
            "Failed to share directory: Directory does not exist: /nope"},
        {"unshareDirectory", [&] { return sharing->unshareDirectory("Docs"); }, "Failed to unshare: boom"},
        {"updateSharedDirectory", [&] { return sharing->renameDirectory("Docs", "X"); }, "Failed to rename: boom"},
        {"updateSharedDirectory", [&] { return sharing->toggleReadOnly("Docs"); }, "Failed to update: boom"},
    };
    for (const auto& c : cases) {
        // The whole map is replaced, so just this one operation fails; getSharedDirectories has no
        // failure set, and its absence below shows that the reload was skipped, not that it
        // failed.
        service.failures = {{c.operation,
            QString(c.operation) == "shareDirectory" ? QStringLiteral("Directory does not exist: /nope")
                                                     : QStringLiteral("boom")}};
        service.transferCalls.clear();
        failures.clear();
        runTask(c.call());
        EXPECT_EQ(sharing->state().errorMessage, c.message);
        EXPECT_EQ(failures, QStringList{c.message}) << "posted once";
        EXPECT_TRUE(service.transferCallLines("getSharedDirectories").isEmpty()) << c.operation;
        EXPECT_EQ(aliases(), (QStringList{"Photos ro", "Docs rw"}));
    }

    // An alias the list does not hold fails without a call.
    service.failures.clear();
    service.transferCalls.clear();
    // No failure is set now, so the message comes from the notifier itself, which finds no share
    // to read the current access from.
    runTask(sharing->toggleReadOnly("Gone"));
    EXPECT_EQ(sharing->state().errorMessage, "Failed to update: Shared directory not found: Gone");
    EXPECT_TRUE(service.transferCallLines().isEmpty());

    service.failures = {{"getSharedDirectories", "store unreadable"}};
    runTask(sharing->load());
    EXPECT_FALSE(sharing->state().isLoading);
    EXPECT_EQ(sharing->state().errorMessage, "Failed to load shared directories: store unreadable");
}

// acceptedRename gives the trimmed alias, or an empty string as the refusal: "  Pictures  "
// becomes "Pictures", while "a/b" becomes "".
TEST_F(SharingHolderTest, RenameRefusesEmptySeparatorsAndAnotherSharesAlias)
{
    struct Case {
        QString text;
        QString accepted;
    } cases[] = {
        {"  Pictures  ", "Pictures"}, {"   ", ""}, {"", ""}, {"a/b", ""}, {"a\\b", ""},
        {"Docs", ""}, // another share's alias: the service would silently replace that share
        {" Photos ", "Photos"}, // its own alias stays allowed
    };
    for (const auto& c : cases)
        EXPECT_EQ(sharing->acceptedRename("Photos", c.text), c.accepted) << c.text.toStdString();

    EXPECT_EQ(SharingNotifier::proposedAlias("/Users/me/Photos"), "Photos");
    sharing->share("/srv/x", "   ", true); // a blank alias shares nothing
    // The result of share isn't awaited, so the events are drained before the absence of a call
    // means anything.
    drainEvents();
    EXPECT_TRUE(service.transferCallLines("shareDirectory").isEmpty());
}

// The session over a server that never starts: its asks come straight through `confirm`.
class SessionTest : public ::testing::Test {
protected:
    // Owned by `session`; the pointer is valid only as long as that session, so a test that
    // replaces the session has to set it again.
    lan::LinkShareServer* server = nullptr;
    std::unique_ptr<ShareLinkSession> session;

    void SetUp() override
    {
        auto owned = std::make_unique<lan::LinkShareServer>(QHostAddress(QHostAddress::LocalHost), QSslConfiguration(),
            QList<lan::SendPath>{{"/tmp/a", "a"}, {"/tmp/b", "b"}});
        server = owned.get();
        // An hour is far longer than a test runs, so no ask here ends by timeout.
        session = std::make_unique<ShareLinkSession>(
            std::move(owned), ShareLinkSession::Options{.confirmTimeout = std::chrono::hours(1)});
    }

    // Starts one ask as the server would; the answer lands in `out` when it comes.
    void ask(const QString& name, std::optional<bool>& out)
    {
        // The coroutine keeps a reference to `out`, so each ask must be answered before the test's
        // variable goes out of scope. It has parameters instead of captures because the lambda
        // object is gone after this statement.
        [](lan::LinkShareServer* s, QString n, std::optional<bool>& o) -> QCoro::Task<void> {
            // Named, not a temporary of the co_await expression: GCC 12 destroys those twice.
            lan::LinkShareRequest request{"192.168.1.9", n, 10};
            auto asking = s->confirm(std::move(request));
            o = co_await std::move(asking);
        }(server, name, out);
    }
    QStringList rows() const
    {
        QStringList out;
        for (const QVariant& v : session->askList())
            out << v.toMap().value("fileName").toString();
        return out;
    }
};

TEST_F(SessionTest, AsksWaitInArrivalOrderAndEachIsAnsweredOnce)
{
    std::optional<bool> a, b, c;
    ask("a", a);
    ask("b", b);
    ask("c", c);
    EXPECT_EQ(rows(), (QStringList{"a", "b", "c"}));
    // The middle ask is answered first to show that ids, not places in the list, pick the ask, and
    // that the others keep their order.
    const int idB = session->askList().at(1).toMap().value("id").toInt();
    session->refuse(idB);
    session->allow(idB); // answered already
    EXPECT_EQ(b, false);
    EXPECT_EQ(rows(), (QStringList{"a", "c"}));

    session->setAcceptAll(true); // answers every waiting ask
    EXPECT_EQ(a, true);
    EXPECT_EQ(c, true);
    EXPECT_TRUE(rows().isEmpty());
    std::optional<bool> d;
    ask("d", d);
    EXPECT_EQ(d, true); // at once, no row
    EXPECT_TRUE(rows().isEmpty());

    // Accept all isn't final: with it off, new asks wait again, and finish() refuses the one still
    // open.
    session->setAcceptAll(false);
    std::optional<bool> e;
    ask("e", e);
    EXPECT_FALSE(e.has_value());
    EXPECT_EQ(rows(), QStringList{"e"});
    runTask(session->finish());
    EXPECT_EQ(e, false);
}

TEST_F(SessionTest, EndingRefusesWhatWaitsAndTakesTheConfirmationAway)
{
    std::optional<bool> a;
    ask("a", a);
    bool stoppedByItself = false;
    // This signal is for a server that ends on its own, so it must stay silent when close() was
    // called.
    QObject::connect(session.get(), &ShareLinkSession::stoppedByItself, [&] { stoppedByItself = true; });
    session->close();
    runTask(session->finish());
    EXPECT_EQ(a, false);
    EXPECT_FALSE(server->confirm);
    EXPECT_TRUE(server->isStopped());
    EXPECT_FALSE(stoppedByItself);
    EXPECT_TRUE(session->url().isEmpty());
}

TEST_F(SessionTest, ServerStoppingByItselfIsReportedUnlessClosing)
{
    bool stoppedByItself = false;
    QObject::connect(session.get(), &ShareLinkSession::stoppedByItself, [&] { stoppedByItself = true; });
    // The signal is emitted by hand with no close() before it, so the session has to take it for a
    // stop of the server's own.
    Q_EMIT server->done();
    EXPECT_TRUE(stoppedByItself);
}

TEST_F(SessionTest, AnAskGoesWhenTheServerStopsWaiting)
{
    // Assigning the new session destroys the fixture's one together with its server, which is why
    // `server` is set again below.
    session = std::make_unique<ShareLinkSession>(
        std::make_unique<lan::LinkShareServer>(
            QHostAddress(QHostAddress::LocalHost), QSslConfiguration(), QList<lan::SendPath>{}),
        ShareLinkSession::Options{.confirmTimeout = std::chrono::milliseconds(1)});
    server = &session->server();
    std::optional<bool> a;
    ask("late", a);
    // The event loop hasn't run since the ask, so the timeout of 1 ms can't have fired yet and the
    // row must be there.
    EXPECT_EQ(rows(), QStringList{"late"});
    ASSERT_TRUE(test::pumpUntil([&] { return a.has_value(); }));
    EXPECT_EQ(a, false);
    EXPECT_TRUE(rows().isEmpty());
}

TEST_F(SessionTest, EachTickDrawsAFreshPinShownInTwoGroups)
{
    EXPECT_FALSE(session->hasPin());
    QStringList drawn;
    for (int i = 0; i < 5; ++i) {
        session->setAskPin(true);
        ASSERT_TRUE(server->pin.has_value());
        EXPECT_TRUE(QRegularExpression("^\\d{3} \\d{3}$").match(session->pinText()).hasMatch());
        // The space is for display only: the server keeps the six digits without it.
        EXPECT_EQ(session->pinText().remove(u' '), *server->pin);
        drawn << *server->pin;
        session->setAskPin(false);
        EXPECT_FALSE(server->pin.has_value());
        EXPECT_TRUE(session->pinText().isEmpty());
    }
    drawn.removeDuplicates();
    // Single draws may repeat by chance, so the test only asks that the five aren't all the same.
    EXPECT_GT(drawn.size(), 1);
    EXPECT_EQ(ShareLinkSession::formatPin("123456"), "123 456");
}

TEST(QrCode, SmallestVersionForTheText)
{
    // Version 1 (21 modules) holds a short text; a link of about 60 characters needs a larger one.
    EXPECT_EQ(qrModules("hello").width(), 21);
    // A QR code of version v is 17 + 4v modules wide, so version 1 has 21 and version 3 has 29.
    // This link has 53 characters, which is exactly what version 3 holds in byte mode at level L.
    const QImage link = qrModules("https://192.168.100.200:45678/abcdefghijklmnopqrstuv/", true);
    EXPECT_EQ(link.width(), link.height());
    EXPECT_EQ(link.width(), 29); // version 3 at level L
    EXPECT_TRUE(qrModules("").isNull());
}

} // namespace
} // namespace tavelo::sharing
