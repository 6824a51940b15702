/*
 * Checks how remembered and hand-entered peer addresses survive a trip through the preference
 * store, and how the machine's own LAN address is chosen. The address book tests seed or inspect
 * an in-memory store, so the exact JSON text under each key is part of what they pin down. Loading
 * takes a predicate that says which ids are paired, and its result is the set of auto-accept ids.
 * The lookup tests inject a native and a system interface list, so apart from the last one they
 * don't depend on the host's network.
 */
#include "memory_preference_store.h"
#include "run_task.h"
#include "services/discovery/local_address.h"
#include "services/discovery/peer_addresses.h"
#include "services/records/models.h"

#include <gtest/gtest.h>

#include <QThread>

#include <stdexcept>

using namespace tavelo::lan;
using tavelo::test::MemoryPreferenceStore;
using tavelo::test::runTask;

namespace {

// The list is captured by value, so the predicate stays valid after the caller's temporary is
// gone.
auto pairedIn(QStringList ids)
{
    return [ids](const QString& id) { return ids.contains(id); };
}

} // namespace

TEST(PeerAddressBook, LoadsBothTablesAndTheAutoAcceptIds)
{
    auto prefs = std::make_shared<MemoryPreferenceStore>();
    // Two entries must fall out: "gone" because it is not paired, and "p2" because its value is a
    // number, although it is paired.
    prefs->setString(PeerAddressBook::kRememberedKey, R"({"p1":"10.0.0.1","gone":"10.0.0.2","p2":5,"p3":"10.0.0.3"})");
    prefs->setString(PeerAddressBook::kManualKey, R"({"10.0.0.9":"gone","10.0.0.8":"p1"})");
    prefs->setStringList(PeerAddressBook::kAutoAcceptKey, {"p1", "gone"});

    PeerAddressBook book(prefs);
    const auto autoAccept = book.load(pairedIn({"p1", "p2", "p3"}));
    EXPECT_EQ(book.remembered(), (OrderedTextMap{{"p1", "10.0.0.1"}, {"p3", "10.0.0.3"}}));
    // Manual addresses are kept whoever they belong to.
    EXPECT_EQ(book.manual(), (OrderedTextMap{{"10.0.0.9", "gone"}, {"10.0.0.8", "p1"}}));
    EXPECT_EQ(autoAccept, QSet<QString>{"p1"});
    // The manual table is keyed by address, so finding a device's address means searching by
    // value.
    EXPECT_EQ(book.manualAddressOf("p1"), "10.0.0.8");
    EXPECT_FALSE(book.manualAddressOf("p3"));
}

TEST(PeerAddressBook, ABrokenTableStopsTheLoadKeepingWhatWasRead)
{
    auto prefs = std::make_shared<MemoryPreferenceStore>();
    prefs->setString(PeerAddressBook::kRememberedKey, R"({"p1":"10.0.0.1"})");
    prefs->setString(PeerAddressBook::kManualKey, "{not json");
    prefs->setStringList(PeerAddressBook::kAutoAcceptKey, {"p1"});
    PeerAddressBook book(prefs);
    // The auto-accept ids come after the broken manual table, so the paired "p1" is not returned.
    EXPECT_TRUE(book.load(pairedIn({"p1"})).isEmpty());
    EXPECT_EQ(book.remembered().size(), 1); // read before the failure
    EXPECT_TRUE(book.manual().isEmpty());

    auto mistyped = std::make_shared<MemoryPreferenceStore>();
    // An array sits where a string is expected. The remembered table fails first, so the valid
    // manual table after it is not loaded.
    mistyped->setRawJson(PeerAddressBook::kRememberedKey, Json::array({"x"}));
    mistyped->setString(PeerAddressBook::kManualKey, R"({"10.0.0.8":"p1"})");
    PeerAddressBook other(mistyped);
    other.load(pairedIn({}));
    EXPECT_TRUE(other.manual().isEmpty());
}

TEST(PeerAddressBook, SavesRoundTripAndForgets)
{
    auto prefs = std::make_shared<MemoryPreferenceStore>();
    PeerAddressBook book(prefs);
    book.remember("p1", "10.0.0.1");
    const int writes = prefs->writeCount();
    book.remember("p1", "10.0.0.1"); // unchanged: not saved again
    EXPECT_EQ(prefs->writeCount(), writes);
    book.setManual("10.0.0.8", "p2");
    book.setManual("10.0.0.7", "p2");
    book.save();
    EXPECT_EQ(prefs->getString(PeerAddressBook::kRememberedKey), R"({"p1":"10.0.0.1"})");
    // Entries keep insertion order: .8 was set before .7 and is written first.
    EXPECT_EQ(prefs->getString(PeerAddressBook::kManualKey), R"({"10.0.0.8":"p2","10.0.0.7":"p2"})");

    PeerAddressBook again(prefs);
    again.load(pairedIn({"p1"}));
    EXPECT_EQ(again.remembered(), book.remembered());
    EXPECT_EQ(again.manual(), book.manual());

    EXPECT_FALSE(again.forgetManual("10.9.9.9"));
    EXPECT_TRUE(again.forgetManual("10.0.0.8"));
    // One device may have several manual addresses; with .8 forgotten, .7 answers.
    EXPECT_EQ(again.manualAddressOf("p2"), "10.0.0.7");
    again.forgetRemembered("p1");
    // No save() was called on this book: forgetting writes the store by itself.
    EXPECT_EQ(prefs->getString(PeerAddressBook::kRememberedKey), "{}");
    EXPECT_EQ(prefs->getString(PeerAddressBook::kManualKey), R"({"10.0.0.7":"p2"})");
}

TEST(LocalAddressLookup, NativeListFirstThenTheSystemList)
{
    // The first entry is not the one picked, so list order alone does not decide.
    const QList<LanInterface> native{{"utun3", "100.101.2.3", "255.192.0.0", {}},
        {"enp3s0", "192.168.1.20", "255.255.255.0", QString("192.168.1.255")}};
    LocalAddressLookup fromNative([&] { return native; }, [] { return QList<LanInterface>{{"eth9", "10.9.9.9"}}; });
    EXPECT_EQ(runTask(fromNative.getLocalIp()), "192.168.1.20");
    EXPECT_EQ(fromNative.pickedInterface()->name, "enp3s0");
    EXPECT_EQ(fromNative.directedBroadcast(), "192.168.1.255");

    LocalAddressLookup failing([]() -> QList<LanInterface> { throw std::runtime_error("not loaded"); },
        [] {
            return QList<LanInterface>{{"eth9", "10.9.9.9"}};
        });
    EXPECT_EQ(runTask(failing.getLocalIp()), "10.9.9.9");
    EXPECT_EQ(failing.directedBroadcast(), "10.9.9.255");
}

TEST(LocalAddressLookup, NoInterfaceGivesLoopbackAndKeepsThePreviousPick)
{
    bool empty = false;
    // Captured by reference, so flipping the flag changes what the next lookup sees.
    LocalAddressLookup lookup(
        [&] {
            return empty ? QList<LanInterface>{} : QList<LanInterface>{{"eth0", "10.0.0.5", "", {}}};
        },
        [] { return QList<LanInterface>{}; });
    EXPECT_EQ(runTask(lookup.getLocalIp()), "10.0.0.5");
    empty = true;
    EXPECT_EQ(runTask(lookup.getLocalIp()), "127.0.0.1");
    // Only the returned address falls back to loopback; the earlier pick stays available.
    EXPECT_EQ(lookup.pickedInterface()->address, "10.0.0.5");

    // A system list that does not answer in time counts as empty.
    LocalAddressLookup slow([] { return QList<LanInterface>{}; },
        [] {
            // Sleeps 200 ms against the 1 ms limit passed below, so the address comes too late to
            // count.
            QThread::msleep(200);
            return QList<LanInterface>{{"eth0", "10.0.0.5", "", {}}};
        },
        std::chrono::milliseconds(1));
    EXPECT_EQ(runTask(slow.getLocalIp()), "127.0.0.1");
}

// The system's own list keeps each address's netmask: without it every network would be taken for a /24.
TEST(LocalAddressLookup, SystemListHasNoLoopbackAndKeepsNetmasks)
{
    // Reads the real host; with no interfaces the loop checks nothing and the test passes.
    for (const LanInterface& i : LocalAddressLookup::systemInterfaces()) {
        EXPECT_FALSE(i.address.startsWith("127.")) << i.name.toStdString();
        EXPECT_FALSE(i.netmask.isEmpty()) << i.name.toStdString();
    }
}
