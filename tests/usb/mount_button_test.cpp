// The mount controls: their rules per state and the texts they show (headless), then MountButton.qml inside the USB
// section, drawn offscreen over a phone session with a scripted ADB layer and a mounter that mounts nothing, clicked
// with the mouse. Screenshots of each state land in <build>/test-artifacts/usb/.
#include "fake_adb_native.h"
#include "fake_dav_mount.h"
#include "qt_printers.h"
#include "run_task.h"
#include "usb_english_texts.h"
#include "usb_poll_doubles.h"

#include "app_localizations.h"
#include "notifications/notification_hub.h"
#include "shell/tinted_svg_provider.h"
#include "usb/application/android_explorer_providers.h"
#include "usb/ui/mount_button.h"
#include "usb/ui/usb_section.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <QDir>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

namespace tavelo::usb {
namespace {

using tavelo::test::pumpUntil;
using test::kEnglish;
using Tone = kit::AppAlertTone::Value;

// Checks the mount controls in two layers: plain functions that turn an availability, a failure or
// a session state into texts and flags, and MountButton.qml driven by mouse clicks. In the view
// tests native answers the device polls, timer runs the next poll when a test fires it, and
// mounter records each mount, unmount and reveal. show() loads the QML and finds its controller,
// so it must succeed before a test clicks. Results arrive through the event loop, which is why the
// tests pump events until a state is reached.
TEST(UsbTexts, unavailableNotesForEveryAvailability)
{
    const struct {
        std::optional<AdbAvailability> availability;
        UnavailableText text;
    } cases[] = {
        {AdbAvailability::deviceUnauthorized,
            {Tone::Warning, "Allow this computer on the phone", kEnglish->usbUnauthorizedDetail()}},
        {AdbAvailability::deviceNotFound, {Tone::Info, "USB debugging is off", kEnglish->usbDebuggingOffAction()}},
        {AdbAvailability::noPermissions,
            {Tone::Warning, "No permission on the USB port", kEnglish->usbNoPermissionDetail(kUdevRuleCommand)}},
        {AdbAvailability::heldByAnotherProgram,
            {Tone::Warning, "Another program is holding the phone", kEnglish->usbHeldByProgramDetail()}},
        {AdbAvailability::lockedByOs,
            {Tone::Warning, "Change the phone's USB mode", kEnglish->usbChangeUsbModeDetail()}},
        {AdbAvailability::unreachable,
            {Tone::Warning, "The phone is not responding", kEnglish->usbUnreachableShortDetail()}},
        {AdbAvailability::ready, {Tone::Warning, "Unavailable", "The phone is not responding."}},
        {std::nullopt, {Tone::Warning, "Unavailable", "The phone is not responding."}},
    };
    // The last two rows share one general text: ready gives no reason for being unavailable, and
    // neither does a missing availability.
    for (const auto& c : cases)
        EXPECT_EQ(describeAdbUnavailable(c.availability, *kEnglish), c.text)
            << (c.availability ? enumName(*c.availability).toStdString() : "none");

    // The command is spelled out in full here, so a change to kUdevRuleCommand shows up as a
    // failure, which a comparison with the constant alone would not give.
    const QString udev = describeAdbUnavailable(AdbAvailability::noPermissions, *kEnglish).detail;
    EXPECT_EQ(udev,
        "Linux refuses to open the phone: the udev rule is missing. Run:\n"
        "sudo rm -f /etc/udev/rules.d/51-tavelo-android.rules && echo 'SUBSYSTEM==\"usb\", "
        "ENV{ID_USB_INTERFACES}==\"*:ff4201:*\", TAG+=\"uaccess\"' | sudo tee "
        "/etc/udev/rules.d/60-tavelo-android.rules "
        "&& sudo udevadm control --reload && sudo udevadm trigger\nthen plug the cable back in.");
    EXPECT_TRUE(describeAdbUnavailable(AdbAvailability::noPermissions, *l10n::lookupAppLocalizations("de"))
                    .detail.contains(kUdevRuleCommand))
        << "the command is the same in every language";
}

// detailWins marks the kinds whose own message from the system replaces the general text. For the
// others the general text stays even when a detail is there, since it says more about what to do.
TEST(UsbTexts, mountFailureTextsForAllNineKinds)
{
    const QString own = QStringLiteral("HTTP Error: Unauthorized");
    const struct {
        MountFailureKind kind;
        QString withoutDetail;
        bool detailWins;
    } cases[] = {
        {MountFailureKind::unsupported, "Mounting is not available on this platform", false},
        {MountFailureKind::finderRefused, kEnglish->usbMountFinderRefused(), true},
        {MountFailureKind::noDriveLetter, "No drive letter is free: free one (net use X: /delete) and try again.",
            false},
        {MountFailureKind::webClientMissing, kEnglish->usbMountWebClientMissing(), false},
        {MountFailureKind::webClientStopped, kEnglish->usbMountWebClientStopped("net start WebClient"), false},
        {MountFailureKind::netUseFailed, "net use failed", true},
        {MountFailureKind::gioMissing,
            "gio was not found. Install GVfs (the gvfs-backends package) to mount the phone in the file manager.",
            false},
        {MountFailureKind::gioFailed, "gio mount failed", true},
        {MountFailureKind::unexpected, "The phone is not responding.", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describeMountFailure({c.kind, std::nullopt}, *kEnglish), c.withoutDetail)
            << enumName(c.kind).toStdString();
        // An empty detail counts as no detail, also for the kinds where a detail wins; otherwise
        // the note would be blank.
        EXPECT_EQ(describeMountFailure({c.kind, QString()}, *kEnglish), c.withoutDetail)
            << enumName(c.kind).toStdString();
        EXPECT_EQ(describeMountFailure({c.kind, own}, *kEnglish), c.detailWins ? own : c.withoutDetail)
            << enumName(c.kind).toStdString();
    }
}

// Calls the layout function without any QML. Its arguments are the session state, the cable state
// if there is one, whether the program runs as a Flatpak, and the language's texts.
TEST(MountButtonLayout, controlsPerStageAndNotesNotAlreadyExplained)
{
    const MountButtonLayout idle = layoutMountButton(AndroidExplorerState::idle(), std::nullopt, false, *kEnglish);
    EXPECT_FALSE(idle.mounted);
    EXPECT_FALSE(idle.busy);
    EXPECT_EQ(idle.mountText, kEnglish->usbMountInFinder());
    EXPECT_EQ(idle.explorerText, "Android Explorer");
    EXPECT_FALSE(idle.note || idle.failureText);

    // Checking and mounting look the same to the user: both are busy and carry the same button
    // text.
    for (const auto& state : {AndroidExplorerState::checking(), AndroidExplorerState::mounting()}) {
        const MountButtonLayout busy = layoutMountButton(state, std::nullopt, false, *kEnglish);
        EXPECT_TRUE(busy.busy);
        EXPECT_EQ(busy.mountText, kEnglish->usbMounting());
    }

    const MountButtonLayout mounted
        = layoutMountButton(AndroidExplorerState::mounted("/run/user/1000/gvfs/x"), std::nullopt, false, *kEnglish);
    EXPECT_TRUE(mounted.mounted);
    EXPECT_EQ(mounted.mountedText, "Mounted on /run/user/1000/gvfs/x");
    EXPECT_EQ(mounted.openText, "Open");
    EXPECT_EQ(mounted.unmountText, "Unmount");
    // The factory wants a path, so the state without a mount point is made by clearing it
    // afterwards. The text then names no place.
    AndroidExplorerState noPoint = AndroidExplorerState::mounted("");
    noPoint.mountPoint.reset();
    EXPECT_EQ(layoutMountButton(noPoint, std::nullopt, false, *kEnglish).mountedText, "Mounted on this computer");

    const MountButtonLayout failed = layoutMountButton(
        AndroidExplorerState::failed({MountFailureKind::gioMissing, std::nullopt}), std::nullopt, false, *kEnglish);
    // A failure brings its title and reason, while the button returns to its normal text so that
    // the mount can be tried again.
    EXPECT_EQ(failed.failureTitle, "The mount failed");
    EXPECT_EQ(failed.failureText, kEnglish->usbMountGioMissing());
    EXPECT_EQ(failed.mountText, kEnglish->usbMountInFinder());

    // The cable state explains an availability: no second note for the same cause.
    const struct {
        std::optional<CableDeviceState> cable;
        AdbAvailability availability;
        bool note;
    } notes[] = {
        {CableDeviceState::unauthorized, AdbAvailability::deviceUnauthorized, false},
        {CableDeviceState::debuggingOff, AdbAvailability::deviceNotFound, false},
        {CableDeviceState::noPermissions, AdbAvailability::noPermissions, false},
        {CableDeviceState::heldByAnotherProgram, AdbAvailability::heldByAnotherProgram, false},
        {CableDeviceState::lockedByOs, AdbAvailability::lockedByOs, false},
        {CableDeviceState::unreachable, AdbAvailability::unreachable, false},
        {CableDeviceState::unauthorized, AdbAvailability::unreachable, true},
        {CableDeviceState::ready, AdbAvailability::deviceUnauthorized, true},
        {CableDeviceState::checking, AdbAvailability::deviceUnauthorized, true},
        {std::nullopt, AdbAvailability::deviceUnauthorized, true},
    };
    // The note is dropped only when the cable state names the same cause. An unauthorized cable
    // state with an unreachable phone keeps it, because these are two causes.
    for (const auto& c : notes) {
        const auto layout
            = layoutMountButton(AndroidExplorerState::unavailable(c.availability), c.cable, false, *kEnglish);
        EXPECT_EQ(layout.note.has_value(), c.note)
            << (c.cable ? enumName(*c.cable).toStdString() : "none") << " / " << enumName(c.availability).toStdString();
    }

    EXPECT_FALSE(layoutMountButton(AndroidExplorerState::idle(), std::nullopt, true, *kEnglish).showMountControls)
        << "a Flatpak copy leaves the mount controls out";

    // A mount is offered only when it can do something: not while the section already says why the phone cannot
    // be used, and not while one is under way.
    const struct {
        std::optional<CableDeviceState> cable;
        AndroidExplorerState state;
        bool enabled;
    } mounts[] = {
        {std::nullopt, AndroidExplorerState::idle(), true},
        {CableDeviceState::ready, AndroidExplorerState::idle(), true},
        {CableDeviceState::checking, AndroidExplorerState::idle(), true},
        {CableDeviceState::ready, AndroidExplorerState::failed({MountFailureKind::gioFailed, {}}), true},
        {CableDeviceState::debuggingOff, AndroidExplorerState::idle(), false},
        {CableDeviceState::debuggingOff, AndroidExplorerState::unavailable(AdbAvailability::deviceNotFound), false},
        {CableDeviceState::unauthorized, AndroidExplorerState::idle(), false},
        {CableDeviceState::noPermissions, AndroidExplorerState::idle(), false},
        {CableDeviceState::heldByAnotherProgram, AndroidExplorerState::idle(), false},
        {CableDeviceState::lockedByOs, AndroidExplorerState::idle(), false},
        {CableDeviceState::unreachable, AndroidExplorerState::idle(), false},
        {std::nullopt, AndroidExplorerState::mounting(), false},
    };
    // The cable state decides first: debuggingOff disables the button both in the idle and in the
    // unavailable stage. A failed mount on a ready phone stays enabled for another try, and a
    // running mount is disabled even without a cable state.
    for (const auto& c : mounts) {
        EXPECT_EQ(layoutMountButton(c.state, c.cable, false, *kEnglish).mountEnabled, c.enabled)
            << (c.cable ? enumName(*c.cable).toStdString() : "none") << " / " << enumName(c.state.stage).toStdString();
    }
}

// The hub is one instance for the whole process, so the list can hold notices that earlier tests
// raised. The tests therefore look for their title in it and do not compare the list as a whole.
QStringList noticeTitles()
{
    QStringList out;
    for (const auto& n : kit::NotificationHub::instance()->toasts())
        out.append(n->title());
    return out;
}

// MountButton.qml in a cable-only phone's USB section, over a session whose phone and mounter the test scripts.
class MountButtonView : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before the providers exist, so the first poll already finds a ready phone. Tests
        // that need another phone state replace the list before show().
        native->devices = {AdbDeviceRecord{QStringLiteral("R5CT"), AdbAvailability::ready}};
        usb = std::make_unique<UsbProviders>(UsbProviders::Options{
            .probe = std::make_shared<test::ScriptedProbe>(),
            .adbClient = std::make_shared<const AdbClient>(QStringLiteral("/nonexistent-keys"), native),
            .timer = timer,
        });
        // Takes a plain pointer to usb, so usb must be built first. The lambda reads autoMount at
        // the time it is called, which lets a test change the flag after SetUp.
        explorers = std::make_unique<AndroidExplorerProviders>(AndroidExplorerProviders::Options{
            .usb = usb.get(), .mounter = mounter, .autoMountUsb = [this] { return autoMount; }});
        // The QML side gets no pointer from the test; it finds the providers through this call,
        // which must come before show().
        AndroidExplorerProviders::install(explorers.get());
    }

    void TearDown() override
    {
        // The view goes first because its controller works on the providers. The installed pointer
        // is then cleared before the fixture destroys the object behind it; explorers is declared
        // after usb and so is destroyed before it.
        view.reset();
        AndroidExplorerProviders::install(nullptr);
    }

    // `hidden`: the controls are not shown at the window's first frame (a phone attached after the panel opened).
    void show(std::optional<CableDeviceState> cable = std::nullopt, bool hidden = false,
        const char* harness = "MountHost.qml")
    {
        const UsbDeviceInfo pixel{"Google", "Pixel 7", "R5CT", 0x18D1, 0x4EE7, 480'000'000, 0x0210};
        // forCableDevice needs some cable state, so ready stands in when the test gives none, and
        // the block below clears it again.
        model.setSection(UsbSection::forCableDevice({"R5CT", pixel, cable.value_or(CableDeviceState::ready)}));
        if (!cable) {
            UsbSection section = model.section();
            section.cableState.reset();
            // The section is changed in a copy and set again, so that the model is told about the
            // new value.
            model.setSection(section);
        }
        // A second show() in one test replaces the view while the providers and their sessions
        // stay, as when a panel is closed and opened again.
        view = std::make_unique<QQuickView>();
        view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // The engine takes ownership of the image provider, so each view needs a new one.
        view->engine()->addImageProvider(shell::TintedSvgProvider::kId, new shell::TintedSvgProvider);
        // Initial properties are applied while the root object is created, so they must be set
        // before setSource.
        view->setInitialProperties({{"sectionModel", QVariant::fromValue(&model)}});
        view->setSource(QUrl::fromLocalFile(QStringLiteral(TAVELO_USB_TEST_DIR "/") + QString::fromLatin1(harness)));
        // A failed ASSERT returns from show() only. Callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE so that the test stops too and does not use null pointers.
        ASSERT_EQ(view->status(), QQuickView::Ready) << qPrintable(view->errors().value(0).toString());
        controls = view->rootObject()->findChild<QQuickItem*>(QStringLiteral("mountControls"));
        ASSERT_NE(controls, nullptr);
        controller = controls->property("controller").value<MountButtonController*>();
        ASSERT_NE(controller, nullptr);
        // Applied before the window is shown, so that with hidden set the controls are invisible
        // when the first frame is drawn.
        controls->setVisible(!hidden);
        view->show();
        view->resize(view->rootObject()->size().toSize());
        // Grabbing renders the scene right away, so the frame exists without waiting for the
        // window system. The drain afterwards delivers what that frame queued.
        view->grabWindow(); // the first frame
        tavelo::test::drainEvents();
    }

    // Searches only below the controls and returns null when no object has that name; some tests
    // use the result directly and so rely on the name being there.
    QQuickItem* item(const char* name) const { return controls->findChild<QQuickItem*>(QString::fromLatin1(name)); }
    bool visible(const char* name) const
    {
        // isVisible() in Qt Quick is false as well when a parent is hidden, so an item inside a
        // hidden group counts as not visible.
        QQuickItem* i = item(name);
        return i && i->isVisible();
    }
    void click(const char* name)
    {
        QQuickItem* button = item(name);
        // Visibility is required but being enabled is not, so the tests can also click a disabled
        // button and check that nothing happens.
        ASSERT_TRUE(button && button->isVisible()) << name;
        // The mouse event goes to the window, so the centre is mapped from the button's own
        // coordinates to the scene's.
        const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, centre.toPoint());
    }
    // Pumps events until the stage is reached and returns whether that happened. A stage that
    // passes quickly can be missed, so the mounting stage is checked with the mounter on hold.
    bool stageIs(const char* stage) const
    {
        return pumpUntil([&] { return controller->stage() == QLatin1String(stage); });
    }
    void screenshot(const char* name)
    {
        // The root's size can follow the controls that a state shows, so the window is fitted
        // again before the picture is taken.
        view->resize(view->rootObject()->size().toSize());
        tavelo::test::drainEvents();
        const QString dir = QStringLiteral(TAVELO_TEST_ARTIFACTS "/usb");
        QDir().mkpath(dir);
        EXPECT_TRUE(view->grabWindow().save(dir + QStringLiteral("/mount-button-%1.png").arg(QLatin1String(name))));
    }
    AndroidExplorerSession& session() const { return explorers->androidExplorerSessionProvider({"R5CT", "Pixel 7"}); }

    // The doubles are shared with the providers, so a test can still script them and read their
    // records after SetUp has handed them over.
    std::shared_ptr<test::FakeAdbNative> native = std::make_shared<test::FakeAdbNative>();
    std::shared_ptr<tavelo::test::FakeDavMount> mounter = std::make_shared<tavelo::test::FakeDavMount>();
    std::shared_ptr<test::ManualPollTimer> timer = std::make_shared<test::ManualPollTimer>();
    std::unique_ptr<UsbProviders> usb;
    std::unique_ptr<AndroidExplorerProviders> explorers;
    bool autoMount = true;
    UsbSectionModel model;
    std::unique_ptr<QQuickView> view;
    // Both pointers refer to objects of the current view. show() sets them again, and they must
    // not be used once that view or its panel is gone.
    QQuickItem* controls = nullptr;
    MountButtonController* controller = nullptr;
};

TEST_F(MountButtonView, mountsByItselfOnceDisabledWhileMountingThenOpensAndUnmounts)
{
    // Holds the mount open so that the busy state lasts as long as the test needs to look at it.
    mounter->holdMounts = true;
    ASSERT_NO_FATAL_FAILURE(show());
    ASSERT_TRUE(pumpUntil([&] { return mounter->heldMounts == 1; })) << "the automatic mount after the first frame";
    ASSERT_TRUE(stageIs("mounting"));
    EXPECT_FALSE(item("mountButton")->isEnabled());
    EXPECT_TRUE(visible("mountProgress"));
    EXPECT_EQ(item("mountProgress")->width(), 16);
    EXPECT_EQ(item("mountButton")->property("text").toString(), "Mounting...");
    screenshot("mounting");
    // The one recorded call below is the automatic mount; a click that got through would add a
    // second.
    click("mountButton");
    tavelo::test::drainEvents();
    EXPECT_EQ(mounter->calls.size(), 1) << "a disabled button starts no second mount";

    mounter->releaseMounts();
    ASSERT_TRUE(stageIs("mounted"));
    // A copy of the path, needed after the unmount, when the state no longer is the mounted one.
    const QString point = *session().state().mountPoint;
    EXPECT_TRUE(visible("mountedStatus"));
    EXPECT_EQ(item("mountedStatus")->property("label").toString(), "Mounted on " + point);
    EXPECT_EQ(item("mountedStatus")->property("color").value<QColor>(), QColor(0x10, 0xB9, 0x81));
    EXPECT_FALSE(visible("mountButton"));
    EXPECT_TRUE(visible("explorerButton"));
    screenshot("mounted");

    // The reveal is asynchronous, so its record is awaited and not read directly after the click.
    click("openButton");
    ASSERT_TRUE(pumpUntil([&] { return mounter->calls.last() == "reveal " + point; }));

    QString requested;
    QObject::connect(explorers.get(), &AndroidExplorerProviders::explorerRequested,
        [&](const QString& serial, const QString& name) { requested = serial + '|' + name; });
    // The request must arrive during the click, since it is compared right after it without
    // pumping events.
    click("explorerButton");
    EXPECT_EQ(requested, "R5CT|Pixel 7");
    // The phone's explorer page covers the window until it is closed.
    auto* explorer = controls->findChild<QObject*>(QStringLiteral("explorerPopup"));
    ASSERT_NE(explorer, nullptr);
    // Either property will do, because the popup may still be in its opening transition and not
    // yet count as opened.
    EXPECT_TRUE(explorer->property("opened").toBool() || explorer->property("visible").toBool());
    // Escape with nothing selected closes it.
    QPointer<QObject> open = explorer;
    QTest::keyClick(view.get(), Qt::Key_Escape);
    tavelo::test::drainEvents();
    // The closed page may already have been destroyed. The guarded pointer is then null, which
    // also counts as closed.
    EXPECT_TRUE(open.isNull() || !open->property("visible").toBool());

    click("unmountButton");
    ASSERT_TRUE(stageIs("idle"));
    EXPECT_EQ(mounter->calls.last(), "unmount " + point);
    EXPECT_TRUE(visible("mountButton"));

    // Shown again (a panel closed and reopened): no second automatic mount after the manual unmount.
    ASSERT_NO_FATAL_FAILURE(show());
    // Gives a wrong second mount the chance to start before the calls are counted.
    tavelo::test::drainEvents();
    // The pattern starts at the beginning and ends with a space, so records that begin with
    // unmount are not counted.
    EXPECT_EQ(mounter->calls.filter(QRegularExpression("^mount ")).size(), 1);
    EXPECT_EQ(controller->stage(), "idle");
}

// The automatic mount waits for the controls to be seen, not just for the first frame. Hiding and
// showing them again does not repeat it.
TEST_F(MountButtonView, mountsByItselfOnceFirstShownAfterTheFirstFrame)
{
    ASSERT_NO_FATAL_FAILURE(show(std::nullopt, true));
    tavelo::test::drainEvents();
    EXPECT_TRUE(mounter->calls.isEmpty()) << "nothing while hidden";
    controls->setVisible(true);
    ASSERT_TRUE(stageIs("mounted"));
    controls->setVisible(false);
    controls->setVisible(true);
    tavelo::test::drainEvents();
    EXPECT_EQ(mounter->calls.filter(QRegularExpression("^mount ")).size(), 1);
}

// The page belongs to the root's host: it stays while the panel that opened it goes, and closes with a notice when
// its phone leaves the cable.
TEST_F(MountButtonView, theExplorerPageOutlivesItsPanelAndClosesWhenThePhoneLeaves)
{
    // No mount is wanted here; the test is about the page and about the phone leaving.
    autoMount = false;
    ASSERT_NO_FATAL_FAILURE(show(std::nullopt, false, "ExplorerPagesHost.qml"));
    auto* host = view->rootObject()->findChild<QQuickItem*>(QStringLiteral("androidExplorerHost"));
    ASSERT_NE(host, nullptr);
    click("explorerButton");
    QPointer<QObject> page = host->findChild<QObject*>(QStringLiteral("explorerPopup"));
    ASSERT_TRUE(page);
    // The page must hang below the host, because an object below the controls would be destroyed
    // together with the panel.
    EXPECT_EQ(controls->findChild<QObject*>(QStringLiteral("explorerPopup")), nullptr) << "not the panel's own";
    ASSERT_TRUE(pumpUntil([&] { return page->property("opened").toBool(); }));
    click("explorerButton");
    EXPECT_EQ(host->findChildren<QObject*>(QStringLiteral("explorerPopup")).size(), 1) << "one page per phone";

    // Deactivating the panel destroys the controls, so the pointer to them is cleared next; from
    // here on the test reaches the page only through its guarded pointer.
    view->rootObject()->findChild<QObject*>(QStringLiteral("panel"))->setProperty("active", false);
    controls = nullptr;
    tavelo::test::drainEvents();
    ASSERT_TRUE(page) << "the page outlives its panel";
    EXPECT_TRUE(page->property("opened").toBool());

    // Waits until a device list with the phone has arrived and the next poll is waiting in the
    // timer. Without the first there would be no departure to notice, and without the second
    // fireNext() would have nothing to run.
    ASSERT_TRUE(pumpUntil([&] { return usb->adbDevicesProvider().has_value() && !timer->pending.empty(); }));
    native->devices = {};
    ASSERT_TRUE(timer->fireNext());
    ASSERT_TRUE(pumpUntil([&] {
        // Objects released with deleteLater() are not always destroyed by pumping events from
        // inside a test, so the deferred deletions are sent explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the page destroys itself once closed
        return page.isNull();
    })) << "closed when the phone left";
    EXPECT_TRUE(noticeTitles().contains(kEnglish->usbExplorerPhoneGone(QStringLiteral("Pixel 7"))))
        << noticeTitles().join('|').toStdString();
}

TEST_F(MountButtonView, aRefusedUnmountStaysMountedAndSaysWhy)
{
    ASSERT_NO_FATAL_FAILURE(show());
    ASSERT_TRUE(stageIs("mounted"));
    // One refusal is queued. It is used up by the first click, so the second unmount goes through.
    mounter->unmountResults.push_back(false);
    const QString expected = kEnglish->usbUnmountFailed(QStringLiteral("the volume is busy"));
    mounter->unmountReason = QStringLiteral("the volume is busy");
    click("unmountButton");
    // The stage stays mounted after a refusal, so there is no change of stage to wait for; the
    // notice is the sign that the attempt has ended.
    ASSERT_TRUE(pumpUntil([&] { return noticeTitles().contains(expected); })) << noticeTitles().join('|').toStdString();
    EXPECT_EQ(controller->stage(), "mounted");
    EXPECT_TRUE(visible("unmountButton"));
    EXPECT_NE(session().server(), nullptr) << "the server keeps running, so the unmount can be tried again";
    click("unmountButton");
    ASSERT_TRUE(stageIs("idle"));
}

TEST_F(MountButtonView, aPhoneWithUsbDebuggingOffOffersNoMount)
{
    // autoMount is still on in this test, so the empty call list at the end rules out the
    // automatic mount as well as the clicked one.
    native->devices = {};
    ASSERT_NO_FATAL_FAILURE(show(CableDeviceState::debuggingOff));
    EXPECT_FALSE(item("mountButton")->isEnabled());
    click("mountButton");
    tavelo::test::drainEvents();
    EXPECT_TRUE(mounter->calls.isEmpty());
    screenshot("debugging-off");
}

TEST_F(MountButtonView, withAutoMountOffNothingMountsUntilClicked)
{
    // Takes effect although the providers already exist, because they ask for the flag through the
    // lambda from SetUp.
    autoMount = false;
    ASSERT_NO_FATAL_FAILURE(show());
    tavelo::test::drainEvents();
    EXPECT_TRUE(mounter->calls.isEmpty());
    EXPECT_EQ(controller->stage(), "idle");
    EXPECT_TRUE(item("mountButton")->isEnabled());
    EXPECT_EQ(item("mountButton")->property("text").toString(), kEnglish->usbMountInFinder());
    // The idle state shows the mount button alone, with none of the three blocks of the other
    // states.
    EXPECT_FALSE(visible("unavailableNote") || visible("failureNote") || visible("mountedControls"));
    screenshot("idle");

    click("mountButton");
    ASSERT_TRUE(stageIs("mounted"));
}

TEST_F(MountButtonView, anUnauthorizedPhoneShowsOneNoteAndMountsOnceAllowed)
{
    // Replaces the ready phone from SetUp before the view opens, so the automatic attempt ends in
    // unavailable and not in a mount.
    native->devices = {AdbDeviceRecord{QStringLiteral("R5CT"), AdbAvailability::deviceUnauthorized}};
    ASSERT_NO_FATAL_FAILURE(show(CableDeviceState::unauthorized));
    ASSERT_TRUE(stageIs("unavailable"));
    EXPECT_FALSE(visible("unavailableNote")) << "the section's cable state already says so";

    // Without a cable state the note is the control's own.
    controls->setProperty("cableState", -1);
    // Setting the cable state to -1 stands for having none. The layout has to follow that change
    // at once, without a new session state.
    EXPECT_TRUE(visible("unavailableNote"));
    EXPECT_EQ(item("unavailableNote")->property("title").toString(), "Allow this computer on the phone");
    // Without a cable state nothing disables the button, so an unavailable phone can be tried by
    // hand.
    EXPECT_TRUE(item("mountButton")->isEnabled());
    screenshot("unavailable");

    // The user allows the computer: the next poll says ready, and the drive mounts by itself once more.
    ASSERT_TRUE(pumpUntil([&] { return usb->adbDevicesProvider().has_value(); }));
    // The next poll must be waiting before the phone changes, so that firing the timer is what
    // brings the news.
    ASSERT_TRUE(pumpUntil([&] { return !timer->pending.empty(); }));
    EXPECT_EQ(controller->stage(), "unavailable");
    native->devices = {AdbDeviceRecord{QStringLiteral("R5CT"), AdbAvailability::ready}};
    ASSERT_TRUE(timer->fireNext());
    ASSERT_TRUE(stageIs("mounted"));
    // One mount record in all: the first attempt stopped at the phone's availability and never
    // reached the mounter.
    EXPECT_EQ(mounter->calls.filter(QRegularExpression("^mount ")).size(), 1);
}

TEST_F(MountButtonView, aFailedMountShowsWhyAndCanBeTriedAgain)
{
    autoMount = false;
    // Queued for the first mount only. The automatic mount is off, so the click below is what
    // receives it.
    mounter->mountResults.push_back(MountResult::failed({MountFailureKind::gioFailed, "HTTP Error: Unauthorized"}));
    ASSERT_NO_FATAL_FAILURE(show());
    click("mountButton");
    ASSERT_TRUE(stageIs("failed"));
    EXPECT_TRUE(visible("failureNote"));
    EXPECT_EQ(item("failureNote")->property("title").toString(), "The mount failed");
    // The kind is gioFailed, where the detail wins, so the note shows the system's message and not
    // the general text.
    EXPECT_EQ(item("failureNote")->property("message").toString(), "HTTP Error: Unauthorized");
    EXPECT_EQ(item("mountButton")->property("text").toString(), kEnglish->usbMountInFinder());
    screenshot("failed");

    click("mountButton");
    ASSERT_TRUE(stageIs("mounted"));
    // The note belongs to the failed stage, so it goes when the second attempt succeeds.
    EXPECT_FALSE(visible("failureNote"));
}

TEST_F(MountButtonView, withUsbFeaturesOffTheControlsStayIdle)
{
    // Differs from the providers of SetUp in userEnabled alone; phone, key path and timer are the
    // same, so the missing mount follows from that option.
    usb = std::make_unique<UsbProviders>(UsbProviders::Options{
        .probe = std::make_shared<test::ScriptedProbe>(),
        .adbClient = std::make_shared<const AdbClient>(QStringLiteral("/nonexistent-keys"), native),
        .timer = timer,
        .userEnabled = false,
    });
    explorers = std::make_unique<AndroidExplorerProviders>(
        AndroidExplorerProviders::Options{.usb = usb.get(), .mounter = mounter});
    // The providers from SetUp have been replaced, so the new object must be installed before
    // show() creates a controller.
    AndroidExplorerProviders::install(explorers.get());
    ASSERT_NO_FATAL_FAILURE(show());
    click("mountButton");
    tavelo::test::drainEvents();
    // Neither opening the view nor the click may reach the mounter, and the button must not stay
    // on its busy text.
    EXPECT_TRUE(mounter->calls.isEmpty());
    EXPECT_EQ(item("mountButton")->property("text").toString(), kEnglish->usbMountInFinder());
}

} // namespace
} // namespace tavelo::usb
