#include "fake_secure_store.h"
#include "memory_preference_store.h"
#include "run_task.h"
#include "services/certificate_utils.h"
#include "services/errors.h"
#include "services/identity_service.h"
#include "services/native_transfer_service.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace tavelo::lan;
using tavelo::test::FakeSecureStore;
using tavelo::test::MemoryPreferenceStore;
using tavelo::test::runTask;

namespace {

TransferConfig testConfig()
{
    return TransferConfig{.deviceName = "Studio", .port = 53999, .downloadDir = "/tmp"};
}

}  // namespace

TEST(NativeTransferService, StateErrorsBeforeInitialize)
{
    NativeTransferService service(std::make_shared<MemoryPreferenceStore>(), std::make_shared<FakeSecureStore>());
    for (auto call : std::initializer_list<std::function<void()>>{
             [&] { (void)service.identity(); }, [&] { (void)service.localDevice(); },
             [&] { (void)service.config(); }, [&] { service.setPairedOnly(true); }}) {
        try {
            call();
            ADD_FAILURE() << "no state error";
        } catch (const StateError& e) {
            EXPECT_EQ(e.displayText(), "Bad state: NativeTransferService.initialize() not called");
        }
    }
}

TEST(NativeTransferService, InitializeTwiceIsRefused)
{
    NativeTransferService service(std::make_shared<MemoryPreferenceStore>(), std::make_shared<FakeSecureStore>());
    runTask(service.initialize(testConfig()));
    EXPECT_THROW(runTask(service.initialize(testConfig())), StateError);
    EXPECT_EQ(service.config().deviceName, "Studio");
}

TEST(NativeTransferService, LocalDeviceAfterInitialize)
{
    NativeTransferService service(std::make_shared<MemoryPreferenceStore>(), std::make_shared<FakeSecureStore>());
    runTask(service.initialize(testConfig()));
    const DeviceInfo& d = service.localDevice();
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{16}$").match(d.id).hasMatch()) << d.id.toStdString();
    EXPECT_EQ(d.name, "Studio");
    EXPECT_EQ(d.deviceType, DeviceType::desktop);
    EXPECT_EQ(d.os, DeviceOS::linux_);
    EXPECT_EQ(d.status, DeviceStatus::paired);
    EXPECT_EQ(d.ipAddress, "0.0.0.0");
    EXPECT_EQ(d.port, 53999);  // the settings' port until the server has bound
    EXPECT_FALSE(d.usbTethered);
    EXPECT_TRUE(d.textMessages);
}

TEST(NativeTransferService, DeviceIdIsStoredReusedAndUniquePerInstallation)
{
    auto prefs = std::make_shared<MemoryPreferenceStore>();
    NativeTransferService first(prefs, std::make_shared<FakeSecureStore>());
    runTask(first.initialize(testConfig()));
    const QString id = first.localDevice().id;
    EXPECT_EQ(prefs->getString("device_id"), id);

    NativeTransferService again(prefs, std::make_shared<FakeSecureStore>());
    runTask(again.initialize(testConfig()));
    EXPECT_EQ(again.localDevice().id, id);

    // Another installation on a machine with the same host name gets its own id.
    NativeTransferService other(std::make_shared<MemoryPreferenceStore>(), std::make_shared<FakeSecureStore>());
    runTask(other.initialize(testConfig()));
    EXPECT_NE(other.localDevice().id, id);
}

TEST(NativeTransferService, StoredIdIsUsedUnchangedWhateverItsForm)
{
    auto prefs = std::make_shared<MemoryPreferenceStore>();
    prefs->setString("device_id", "My-Old-ID");
    NativeTransferService service(prefs, std::make_shared<FakeSecureStore>());
    runTask(service.initialize(testConfig()));
    EXPECT_EQ(service.localDevice().id, "My-Old-ID");
    EXPECT_EQ(prefs->getString("device_id"), "My-Old-ID");
    EXPECT_EQ(certificateCommonName(derFromPem(service.identity().certPem()).value()), "My-Old-ID");
}

namespace {

QStringList* capturedLog = nullptr;
void captureMessage(QtMsgType, const QMessageLogContext&, const QString& text)
{
    if (capturedLog)
        *capturedLog << text;
}

}  // namespace

TEST(NativeTransferService, IdentityStartUpAndItsLogLines)
{
    struct Case {
        const char* name;
        bool hang;
        const char* outcome;
        bool timeoutLine;
    };
    for (const Case& c : {Case{"store answers", false, "created", false},
                          Case{"store hangs", true, "keyStoreUnreadable", true}}) {
        SCOPED_TRACE(c.name);
        auto store = std::make_shared<FakeSecureStore>();
        if (c.hang)
            store->faults.hang("read");
        NativeTransferService service(std::make_shared<MemoryPreferenceStore>(), store);
        service.setSecureStoreTimeLimit(std::chrono::milliseconds(5));

        QStringList log;
        capturedLog = &log;
        auto previous = qInstallMessageHandler(captureMessage);
        runTask(service.initialize(testConfig()));
        qInstallMessageHandler(previous);
        capturedLog = nullptr;

        const QString fp = service.identity().certFingerprint();
        EXPECT_EQ(service.localDevice().fingerprint, fp);
        EXPECT_EQ(fp.size(), 64);
        EXPECT_TRUE(
            log.contains(QString("[Pairing] identity %1, certificate %2, 0 pinned peer(s)").arg(c.outcome, fp.left(8))))
            << log.join("\n").toStdString();
        EXPECT_EQ(log.contains("[Pairing] key store did not answer in 60s"), c.timeoutLine);
    }
}

TEST(NativeTransferService, NameAndVisibilitySetters)
{
    auto prefs = std::make_shared<MemoryPreferenceStore>();
    NativeTransferService service(prefs, std::make_shared<FakeSecureStore>());
    runTask(service.initialize(testConfig()));

    service.updateDeviceName("Renamed");
    EXPECT_EQ(service.localDevice().name, "Renamed");
    EXPECT_EQ(service.config().deviceName, "Studio");

    const int writes = prefs->writeCount();
    service.setPairedOnly(false);  // unchanged: nothing happens
    EXPECT_FALSE(service.config().pairedOnly);
    service.setPairedOnly(true);
    EXPECT_TRUE(service.config().pairedOnly);
    EXPECT_EQ(service.config().downloadDir, "/tmp");
    EXPECT_EQ(prefs->writeCount(), writes);
}
