// The detail panels' rules: the actions of each own status and the shown status, the label column, the short
// Device ID, the QR payload (parsed back, and read by zbarimg from the drawn code), the cable banner and the notice
// after a removal.
#include "app_localizations.h"
#include "features/device_ring/panels/panel_rules.h"
#include "features/sharing/ui/qr_code_item.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>

namespace tavelo::ring::panels {
namespace {

using lan::DeviceStatus;

// Built during static initialisation, before main creates the QGuiApplication, so the lookup has
// to work without an application object. The banner and notice tests dereference it.
const auto english = l10n::lookupAppLocalizations(QStringLiteral("en"));

// Flags left out of an initialiser keep their defaults, so a row names only the actions it expects
// to be on.
struct ActionCase {
    DeviceStatus own;
    DeviceActions actions;
};

// The struct is compared as a whole, so an action offered by mistake fails a row just as a missing
// one does.
TEST(PanelRules, ActionsFollowTheDevicesOwnStatus)
{
    // Shared by the paired and sharing rows, and without `pair`: a change here changes what both
    // statuses expect.
    const DeviceActions sendAll{
        .sendFiles = true, .sendText = true, .browse = true, .acceptSwitch = true, .remove = true};
    const ActionCase cases[] = {
        {DeviceStatus::discovered, {.pair = true}},
        {DeviceStatus::paired, sendAll},
        {DeviceStatus::sharing, sendAll},
        {DeviceStatus::offline, {.acceptSwitch = true, .remove = true}},
        {DeviceStatus::transferring, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(actionsFor(c.own), c.actions) << lan::enumLabel(c.own).toStdString();
}

// Two rules are chained: the status returned by shownStatus, not the expected one, goes into
// statusDotLookFor. An offline device with a transfer becomes transferring, and from that its dot
// becomes busy.
TEST(PanelRules, ARunningTransferIsShownWhateverTheOwnStatus)
{
    struct Case {
        DeviceStatus own;
        bool transfer;
        DeviceStatus shown;
        StatusDotLook dot;
    };
    const Case cases[] = {
        {DeviceStatus::paired, false, DeviceStatus::paired, StatusDotLook::online},
        {DeviceStatus::sharing, false, DeviceStatus::sharing, StatusDotLook::online},
        {DeviceStatus::discovered, false, DeviceStatus::discovered, StatusDotLook::plain},
        {DeviceStatus::offline, false, DeviceStatus::offline, StatusDotLook::plain},
        {DeviceStatus::transferring, false, DeviceStatus::transferring, StatusDotLook::busy},
        {DeviceStatus::paired, true, DeviceStatus::transferring, StatusDotLook::busy},
        {DeviceStatus::offline, true, DeviceStatus::transferring, StatusDotLook::busy},
    };
    for (const auto& c : cases) {
        const DeviceStatus shown = shownStatus(c.own, c.transfer);
        EXPECT_EQ(shown, c.shown) << lan::enumLabel(c.own).toStdString() << " " << c.transfer;
        EXPECT_EQ(statusDotLookFor(shown), c.dot) << lan::enumLabel(shown).toStdString();
    }
}

// The expected width is the larger of 90 and the widest single word plus 12, rounded up. It is
// measured with the same font as the call, so the test holds whichever font the machine supplies.
TEST(PanelRules, LabelColumnIsNinetyUnlessAWordPlusTwelveIsWider)
{
    QFont font;
    // A pixel size, unlike a point size, does not vary with the screen's resolution.
    font.setPixelSize(13);
    const QFontMetricsF metrics(font);
    const QString longWord = QStringLiteral("Fingerprintfingerprint");
    // The word has to be wider than 78, or the minimum of 90 would win and the rows that use it
    // would no longer test the widening.
    ASSERT_GT(metrics.horizontalAdvance(longWord) + 12, 90);
    // Rounded up so that the word still fits: an advance of 150.2 gives 162.2, hence a column of
    // 163.
    const int longWidth = int(std::ceil(metrics.horizontalAdvance(longWord) + 12));

    struct Case {
        QStringList labels;
        double scale;
        int width;
    };
    // Blanks around a word add no width, and an empty list falls back to the minimum.
    const Case cases[] = {
        {{"Type", "OS", "IP Address", "Port"}, 1, 90},
        // Only single words count: a long label of short words wraps inside the column.
        {{"Added by a very long address of many words"}, 1, 90},
        {{"Type", longWord}, 1, longWidth},
        {{"  " + longWord + "  "}, 1, longWidth},
        {{}, 1, 90},
    };
    for (const auto& c : cases)
        EXPECT_EQ(labelWidthFor(c.labels, font, c.scale), c.width) << c.labels.join('|').toStdString();
    // The text scale widens the words.
    EXPECT_GT(labelWidthFor({longWord}, font, 2.0), longWidth + 40);
    // The scale applies to the words and not to the minimum, which stays 90 instead of growing to
    // 180.
    EXPECT_EQ(labelWidthFor({"OS"}, font, 2.0), 90);
}

// The dots are added even when nothing was cut off, as with the five and the eight character ids.
TEST(PanelRules, ShortDeviceIdKeepsEightCharactersThenDots)
{
    EXPECT_EQ(shortDeviceId("0123456789abcdef"), "01234567...");
    EXPECT_EQ(shortDeviceId("ab3de"), "ab3de...");
    EXPECT_EQ(shortDeviceId("01234567"), "01234567...");
}

// Only the name varies. The other values are spelled out again in the compact payload test, so the
// two must change together; the fingerprint is 64 characters, "a1" 32 times.
lan::DeviceInfo localDevice(const QString& name)
{
    lan::DeviceInfo d;
    d.id = QStringLiteral("5f1c9a04d2e84b7c");
    d.name = name;
    d.deviceType = lan::DeviceType::laptop;
    d.os = lan::DeviceOS::linux_;
    d.fingerprint = QString("a1").repeated(32);
    return d;
}

// Compares exact bytes, so a space or another key order fails. The order is not alphabetical:
// fingerprint comes before device_name, which a default nlohmann::json object, sorting its keys,
// would not produce.
TEST(PanelRules, QrPayloadIsCompactInItsKeyOrder)
{
    EXPECT_EQ(qrPayload(localDevice("Studio")),
        QByteArray(R"({"device_id":"5f1c9a04d2e84b7c","fingerprint":")") + QByteArray("a1").repeated(32)
            + R"(","device_name":"Studio","device_type":"laptop","os":"linux"})");
}

TEST(PanelRules, QrPayloadOfAnAwkwardNameParsesBackToIt)
{
    // Quotes, backslashes, control characters and text outside ASCII all have to survive. The last
    // name would end its string early and bring in a second "os" if its quotes were not escaped.
    const QString names[] = {
        QStringLiteral("Quote \" and back\\slash"),
        QStringLiteral("Tab\tnew\nline \u0001 ctl"),
        QStringLiteral("Überraschung 日本 😀"),
        QStringLiteral("\"}, \"os\": \"windows"),
    };
    for (const QString& name : names) {
        const QByteArray payload = qrPayload(localDevice(name));
        // Parsing throws on malformed JSON, which fails the test before the fields are compared.
        const auto parsed = nlohmann::json::parse(payload.toStdString());
        EXPECT_EQ(QString::fromStdString(parsed.at("device_name").get<std::string>()), name);
        EXPECT_EQ(parsed.at("os"), "linux");
        EXPECT_EQ(parsed.size(), 5u);
    }
}

TEST(PanelRules, DrawnQrCodeReadsBackAsThePayload)
{
    // A missing tool fails the test instead of skipping it, so a run without the decoder cannot
    // pass unnoticed.
    if (QStandardPaths::findExecutable("zbarimg").isEmpty())
        GTEST_FAIL() << "zbarimg is not installed (scripts/install-deps.sh installs it)";
    const QByteArray payload = qrPayload(localDevice(QStringLiteral("Quote \" and back\\slash")));
    const QImage modules = sharing::qrModules(payload, true);
    ASSERT_FALSE(modules.isNull());
    // Scaled to 4 pixels a module with a quiet zone of four modules, as zbarimg expects.
    const int scale = 4;
    // The margin is 16 pixels on each side, so a code of 33 modules becomes an image of 33 * 4 +
    // 32 = 164 pixels.
    const int quiet = 4 * scale;
    QImage image(modules.width() * scale + 2 * quiet, modules.height() * scale + 2 * quiet, QImage::Format_RGB32);
    image.fill(Qt::white);
    // Each dark module becomes a block of 4 by 4 pixels, and light ones keep the white fill.
    // Module (1, 0) covers x 20 to 23 and y 16 to 19.
    for (int y = 0; y < modules.height(); ++y)
        for (int x = 0; x < modules.width(); ++x)
            if (qGray(modules.pixel(x, y)) < 128)
                for (int dy = 0; dy < scale; ++dy)
                    for (int dx = 0; dx < scale; ++dx)
                        image.setPixel(quiet + x * scale + dx, quiet + y * scale + dy, qRgb(0, 0, 0));
    QTemporaryDir dir;
    const QString path = dir.filePath("qr.png");
    ASSERT_TRUE(image.save(path));
    QProcess zbar;
    // The raw and binary options keep the symbol's type prefix and any text conversion out of the
    // output, so it can be compared byte for byte.
    zbar.start("zbarimg", {"--quiet", "--raw", "-Sbinary", path});
    ASSERT_TRUE(zbar.waitForFinished(30000));
    QByteArray out = zbar.readAllStandardOutput();
    // At most one line feed is dropped. The payload ends in a brace, so none of its own bytes can
    // be lost.
    if (out.endsWith('\n'))
        out.chop(1);
    EXPECT_EQ(out, payload);
}

// Messages only have to be non-empty here, except the one for noPermissions, which is compared in
// full because it carries a command to run.
TEST(PanelRules, CableBannerOfEveryState)
{
    using usb::CableDeviceState;
    struct Case {
        CableDeviceState state;
        BannerTone tone;
        QString title;
    };
    const Case cases[] = {
        {CableDeviceState::ready, BannerTone::success, "Reachable by cable"},
        {CableDeviceState::unauthorized, BannerTone::warning, "Allow this computer"},
        {CableDeviceState::checking, BannerTone::info, "Checking the phone"},
        {CableDeviceState::debuggingOff, BannerTone::info, "USB debugging is off"},
        {CableDeviceState::noPermissions, BannerTone::warning, "No permission on the USB port"},
        {CableDeviceState::heldByAnotherProgram, BannerTone::warning, "Another program is holding the phone"},
        {CableDeviceState::lockedByOs, BannerTone::warning, "Change the phone's USB mode"},
        {CableDeviceState::unreachable, BannerTone::warning, "The phone is not responding"},
    };
    for (const auto& c : cases) {
        const CableBanner banner = cableBannerFor(c.state, *english);
        EXPECT_EQ(banner.tone, c.tone) << usb::enumName(c.state).toStdString();
        EXPECT_EQ(banner.title, c.title);
        EXPECT_FALSE(banner.message.isEmpty());
    }
    // The rule is written through `sudo tee` because a plain redirect would be opened by the
    // user's own shell, without root rights. Reload and trigger then apply it without a restart.
    const QString command
        = QStringLiteral("sudo rm -f /etc/udev/rules.d/51-tavelo-android.rules && echo 'SUBSYSTEM==\"usb\", "
                         "ENV{ID_USB_INTERFACES}==\"*:ff4201:*\", TAG+=\"uaccess\"' | sudo tee "
                         "/etc/udev/rules.d/60-tavelo-android.rules "
                         "&& sudo udevadm control --reload && sudo udevadm trigger");
    EXPECT_EQ(cableBannerFor(CableDeviceState::noPermissions, *english).message,
        "Linux refuses to open the phone: the udev rule is missing. Run:\n" + command
            + "\nthen plug the cable back in.");
}

TEST(PanelRules, DeviceRemovedOnlyWhenTheRemovalWorked)
{
    // No error text means success. The extra parentheses keep the comma inside the braces from
    // splitting the macro's arguments.
    EXPECT_EQ(removeNoticeFor(std::nullopt, *english), (RemoveNotice{true, "Device removed"}));
    EXPECT_EQ(removeNoticeFor(QStringLiteral("Remove failed: Device not paired"), *english),
        (RemoveNotice{false, "Remove failed: Device not paired"}));
}

} // namespace
} // namespace tavelo::ring::panels

// Font metrics need a GUI application (offscreen under ctest).
int main(int argc, char** argv)
{
    QStandardPaths::setTestModeEnabled(true);
    // Has to be set before the application object, which reads it when constructed. A platform
    // chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
