// The USB records' derived texts, phone recognition, the merge of both polls into cable devices and the matching
// of a network peer to a USB device.
#include "usb/domain/cable_device.h"
#include "usb/domain/usb_device_info.h"
#include "usb/domain/usb_match.h"

#include <gtest/gtest.h>

namespace tavelo::usb {
namespace {

// Checks value-level USB functions on hand-built records, with no bus, process or event loop
// involved. Most tests walk a local table of inputs and expected results in a loop, and label a
// failure with the input or with a short name for the case. The later tests build on the earlier
// ones: the merge turns ADB serial lists and USB records into cable devices, whose ids come from
// the serial and id rules checked before it, and the peer matching compares names and operating
// systems with the same records. This helper takes the vendor id first although the record stores
// it fourth, and its default product id is why many expected ids end in 4EE7.
UsbDeviceInfo device(qint64 vendorId, const QString& vendor, const QString& product,
    std::optional<QString> serial = std::nullopt, qint64 productId = 0x4EE7)
{
    return UsbDeviceInfo{vendor, product, std::move(serial), vendorId, productId};
}

TEST(UsbDeviceInfo, usbIdPadsUpperCaseHex)
{
    // Decimal input shows that the conversion happens in usbId: 6353 is 0x18D1 and 20199 is
    // 0x4EE7.
    EXPECT_EQ(device(6353, "", "", std::nullopt, 20199).usbId(), "18D1:4EE7");
    EXPECT_EQ(device(0, "", "", std::nullopt, 0x1).usbId(), "0000:0001");
    // Four digits is a minimum width, not a limit. A larger value keeps all its digits, so two
    // different ids cannot become the same text by being cut.
    EXPECT_EQ(device(0x12345, "", "", std::nullopt, 0xABCDE).usbId(), "12345:ABCDE");
}

TEST(UsbDeviceInfo, versionDescriptions)
{
    // The high byte is the major version and the two low hex digits follow it, each read as a
    // decimal digit: 0x0210 gives 2, 1 and 0. A last digit of zero is dropped, so that is "USB
    // 2.1", while 0x0201 keeps it as "USB 2.0.1". 0x1000 shows that the major byte is read digit
    // by digit too: 10, not 16. Zero, negative and missing values give no text.
    const struct {
        std::optional<qint64> bcd;
        std::optional<QString> text;
    } cases[] = {
        {0x0300, "USB 3.0"},
        {0x0210, "USB 2.1"},
        {0x0320, "USB 3.2"},
        {0x0201, "USB 2.0.1"},
        {0x0110, "USB 1.1"},
        {0x1000, "USB 10.0"},
        {0x0099, std::nullopt}, // major version 0
        {0, std::nullopt},
        {-0x0200, std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        UsbDeviceInfo d;
        d.bcdUsb = c.bcd;
        EXPECT_EQ(d.usbVersionDescription(), c.text) << c.bcd.value_or(-1);
    }
}

TEST(UsbDeviceInfo, speedDescriptionsRoundHalfAwayFromZero)
{
    // The unit is chosen before rounding, so 999'999 stays in kb/s and becomes "1000 kb/s" instead
    // of moving up to "1 Mb/s". Below a gigabit the number is rounded to a whole one: 1'500'000 is
    // 1.5 Mb/s and shows as 2, and 1'499 shows as 1. Gigabit speeds keep a decimal when there is
    // one, as in "1.5 Gb/s".
    const struct {
        std::optional<qint64> speed;
        std::optional<QString> text;
    } cases[] = {
        {1'500'000, "2 Mb/s"},
        {12'000'000, "12 Mb/s"},
        {480'000'000, "480 Mb/s"},
        {5'000'000'000, "5 Gb/s"},
        {10'000'000'000, "10 Gb/s"},
        {1'500'000'000, "1.5 Gb/s"},
        {999'999, "1000 kb/s"},
        {1'499, "1 kb/s"},
        {1'500, "2 kb/s"},
        {999'999'999, "1000 Mb/s"},
        {0, std::nullopt},
        {-5, std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        UsbDeviceInfo d;
        d.linkSpeed = c.speed;
        EXPECT_EQ(d.linkSpeedDescription(), c.text) << c.speed.value_or(-1);
    }
}

TEST(UsbDeviceInfo, linkDescriptionJoinsWhatExists)
{
    // One record is changed step by step to pass through all four combinations of version and
    // speed. With neither present the result is nullopt, not an empty text.
    UsbDeviceInfo d;
    EXPECT_EQ(d.linkDescription(), std::nullopt);
    d.linkSpeed = 480'000'000;
    EXPECT_EQ(d.linkDescription(), "480 Mb/s");
    d.bcdUsb = 0x0210;
    EXPECT_EQ(d.linkDescription(), "USB 2.1, 480 Mb/s");
    // With the speed taken away again, the version must stand alone without a trailing comma.
    d.linkSpeed.reset();
    EXPECT_EQ(d.linkDescription(), "USB 2.1");
    EXPECT_EQ(device(0x18D1, "Google", "Pixel 8", "X1").toString(), "UsbDeviceInfo(18D1:4EE7, Google, Pixel 8, X1)");
}

TEST(CableDevice, idAndDisplayName)
{
    // Underscores, the tab and the spaces all count as separators. Each run of them becomes one
    // space and the ends are trimmed, which gives "Pixel 8 Pro".
    const UsbDeviceInfo pixel = device(0x18D1, "Google", "Pixel__8\t Pro ", "USBSER");
    // The id takes the ADB serial, then the USB serial, then the usbId. An ADB serial that is
    // present but empty does not pass the choice on to the USB serial: that row expects the usbId
    // although the record carries USBSER. The name goes through product, vendor and serial, and
    // ends at the usbId when all of these are blank.
    const struct {
        const char* what;
        CableDevice cable;
        QString id;
        QString name;
    } cases[] = {
        {"ADB serial first", {"ADBSER", pixel}, "cable:ADBSER", "Pixel 8 Pro"},
        {"USB serial without ADB", {std::nullopt, pixel}, "cable:USBSER", "Pixel 8 Pro"},
        {"no serial: usbId", {std::nullopt, device(0x18D1, "", "_Google_")}, "cable:18D1:4EE7", "Google"},
        {"empty ADB serial: usbId", {QString(), pixel}, "cable:18D1:4EE7", "Pixel 8 Pro"},
        {"empty USB serial: usbId", {std::nullopt, device(0x18D1, "", "", QString())}, "cable:18D1:4EE7", "18D1:4EE7"},
        {"ADB only", {"emulator-5554", std::nullopt}, "cable:emulator-5554", "emulator-5554"},
        {"blank names fall to the serial", {"ADBSER", device(0x18D1, " _ ", "__")}, "cable:ADBSER", "ADBSER"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.cable.id(), c.id) << c.what;
        EXPECT_EQ(c.cable.displayName(), c.name) << c.what;
    }
}

TEST(CableDevice, equalByIdAndStateOnly)
{
    // The two records differ in everything except serial and state, so the USB details cannot take
    // part in equality.
    const CableDevice a{"S1", device(0x18D1, "Google", "Pixel 8"), CableDeviceState::ready};
    const CableDevice sameIdOtherDetails{"S1", std::nullopt, CableDeviceState::ready};
    const CableDevice otherState{"S1", std::nullopt, CableDeviceState::unauthorized};
    EXPECT_EQ(a, sameIdOtherDetails);
    // Equal values must hash equally, or a QSet or QHash would keep both. A field added to the
    // comparison and not to qHash, or the reverse, can break this.
    EXPECT_EQ(qHash(a), qHash(sameIdOtherDetails));
    EXPECT_NE(a, otherState);
}

TEST(IsLikelyAndroidPhone, vendorIdsAndWords)
{
    // There are two ways to be a phone: the word "android" in the names, whatever the vendor and
    // letter case, or a listed vendor id together with a phone word. The Chromecast and the Galaxy
    // keyboard each meet just one half of the second way and are refused.
    const struct {
        UsbDeviceInfo d;
        bool phone;
    } cases[] = {
        {device(0x18D1, "Google", "Pixel 8"), true},
        {device(0x05AC, "Apple Inc.", "iPhone"), false}, // vendor not listed, no "android"
        {device(0x1234, "Acme", "My ANDROID thing"), true}, // "android" whatever the vendor
        {device(0x04E8, "SAMSUNG", "SAMSUNG_Android"), true},
        {device(0x0000, "", "Mobile"), true}, // vendor id 0 is listed
        {device(0x18D1, "Google", "Chromecast"), false}, // listed vendor, no phone word
        {device(0x046D, "Logitech", "Galaxy keyboard"), false}, // phone word, vendor not listed
        {device(0x2D97, "Nothing", "Phone (2)"), true}, // the last listed vendor id
        {device(0x22D9, "OPPO", "Find X5"), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isLikelyAndroidPhone(c.d), c.phone) << c.d.toString().toStdString();
}

// Flattens each entry to "id=state", with "+usb" when it carries a USB record, so that one list
// comparison checks the order, the state and the source of every entry.
QStringList describe(const QList<CableDevice>& devices)
{
    QStringList out;
    for (const CableDevice& d : devices)
        out << d.id() + QLatin1Char('=') + enumName(d.state) + (d.usb ? QStringLiteral("+usb") : QString());
    return out;
}

TEST(MergeCableDevices, readyWinsAndOrderOfLists)
{
    // A serial can appear in several ADB lists and must still give one entry. BOTH is ready and
    // unauthorized and comes out ready; AUTH is unauthorized and unreachable and comes out
    // unauthorized. The result is ordered by id and not by list, so AUTH comes before BOTH.
    AdbDeviceList poll;
    poll.ready = {"BOTH"};
    poll.unauthorized = {"BOTH", "AUTH"};
    poll.unreachable = {"AUTH", "GONE"};
    poll.held = {"HELD"};
    poll.lockedByOs = {"LOCK"};
    poll.noPermissions = {"PERM"};
    EXPECT_EQ(describe(mergeCableDevices(true, poll, {})),
        QStringList({"cable:AUTH=unauthorized", "cable:BOTH=ready", "cable:GONE=unreachable",
            "cable:HELD=heldByAnotherProgram", "cable:LOCK=lockedByOs", "cable:PERM=noPermissions"}));
}

TEST(MergeCableDevices, phonesUnknownToAdb)
{
    // The keyboard is dropped because it is neither phone-like nor known to ADB. The Samsung
    // record has no serial, so its id is the usbId, which sorts before PIXSER although it is last
    // in the input.
    const QList<UsbDeviceInfo> usb{device(0x18D1, "Google", "Pixel 8", "PIXSER"), device(0x046D, "Logitech", "Kbd"),
        device(0x04E8, "SAMSUNG", "SAMSUNG_Android")};
    // The first argument tells whether ADB has answered. Until it has, a phone it does not list is
    // "checking"; afterwards the same phone is "debuggingOff".
    EXPECT_EQ(describe(mergeCableDevices(false, {}, usb)),
        QStringList({"cable:04E8:4EE7=checking+usb", "cable:PIXSER=checking+usb"}));
    EXPECT_EQ(describe(mergeCableDevices(true, {}, usb)),
        QStringList({"cable:04E8:4EE7=debuggingOff+usb", "cable:PIXSER=debuggingOff+usb"}));
}

TEST(MergeCableDevices, usbSerialEqualToAdbSerialIsOneEntryWithBothRecords)
{
    // Phone recognition filters just the records that ADB does not list. The iPod would fail it,
    // but its serial is in the ADB list, so it stays and keeps its USB record.
    const QList<UsbDeviceInfo> usb{device(0x18D1, "Google", "Pixel 8", "PIXSER"),
        device(0x05AC, "Apple", "iPod", "IPOD")}; // not phone-like, listed by ADB
    AdbDeviceList poll;
    poll.unauthorized = {"PIXSER", "IPOD"};
    const auto merged = mergeCableDevices(true, poll, usb);
    ASSERT_EQ(merged.size(), 2);
    EXPECT_EQ(describe(merged), QStringList({"cable:IPOD=unauthorized+usb", "cable:PIXSER=unauthorized+usb"}));
    EXPECT_EQ(merged[1].serial, "PIXSER");
    EXPECT_EQ(merged[1].usb->productName, "Pixel 8");
}

TEST(MergeCableDevices, laterUsbDeviceWithTheSameSerialWins)
{
    const QList<UsbDeviceInfo> usb{device(0x18D1, "Google", "Old", "S"), device(0x18D1, "Google", "New", "S")};
    AdbDeviceList poll;
    poll.ready = {"S"};
    const auto merged = mergeCableDevices(true, poll, usb);
    ASSERT_EQ(merged.size(), 1);
    EXPECT_EQ(merged[0].usb->productName, "New");
}

// The operating system has no default because the matching falls back on it when the names do not
// decide.
lan::DeviceInfo peer(const QString& name, lan::DeviceOS os, lan::DeviceType type = lan::DeviceType::phone)
{
    lan::DeviceInfo p;
    p.id = "p";
    p.name = name;
    p.os = os;
    p.deviceType = type;
    return p;
}

TEST(MatchUsbDevice, byNameThenByOperatingSystem)
{
    // The Samsung and the Android TV both carry the word "android", so together they make an OS
    // hint ambiguous, while the Samsung beside the iPhone leaves one candidate.
    const UsbDeviceInfo samsung = device(0x04E8, "SAMSUNG", "SAMSUNG_Android", "R5CT");
    const UsbDeviceInfo pixel = device(0x18D1, "Google", "Pixel 8", "PIX");
    const UsbDeviceInfo androidBox = device(0x1234, "Acme", "Android TV", "BOX");
    const UsbDeviceInfo iphone = device(0x05AC, "Apple Inc.", "iPhone", "IPH");
    using S = UsbMatchStrength;
    using OS = lan::DeviceOS;
    // Names are tried first and the operating system just when no name fits. "Galaxy S23 Ultra"
    // shares no usable word with SAMSUNG_Android, so the android hint finds it. With two
    // candidates the count is 2 and no device is given, so the caller can tell ambiguity from no
    // match. The "Pro Max" row has the same vendor id as the iPhone but no matching word, so the
    // id is no OS hint.
    const struct {
        const char* what;
        lan::DeviceInfo peer;
        QList<UsbDeviceInfo> usb;
        UsbMatch match;
    } cases[] = {
        {"nothing on the bus", peer("Pixel 8", OS::android), {}, UsbMatch::noMatch()},
        {"a laptop is never matched", peer("Pixel", OS::android, lan::DeviceType::laptop), {pixel},
            UsbMatch::noMatch()},
        {"name", peer("Lisa's Pixel 8", OS::android), {samsung, pixel}, {pixel, 1, S::name}},
        {"tablet by name", peer("pixel tablet", OS::android, lan::DeviceType::tablet), {pixel}, {pixel, 1, S::name}},
        {"ultra is generic: falls back to the OS", peer("Galaxy S23 Ultra", OS::android), {samsung, iphone},
            {samsung, 1, S::osHint}},
        {"two OS candidates", peer("Galaxy S23 Ultra", OS::android), {samsung, androidBox}, {std::nullopt, 2, S::none}},
        {"two name candidates", peer("Google phone", OS::android), {pixel, device(0x18D1, "Google", "Pixel 7")},
            {std::nullopt, 2, S::none}},
        {"huawei looks for android", peer("Mate", OS::huawei), {samsung}, {samsung, 1, S::osHint}},
        {"ios hint", peer("Work", OS::ios), {samsung, iphone}, {iphone, 1, S::osHint}},
        {"no OS words for linux", peer("Phone", OS::linux_), {samsung}, UsbMatch::noMatch()},
        {"only generic words: no name candidate", peer("Pro Max", OS::ios), {device(0x05AC, "Pro", "Max")},
            UsbMatch::noMatch()},
        {"no OS candidate", peer("Tab", OS::ipados), {samsung}, UsbMatch::noMatch()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matchUsbDevice(c.peer, c.usb), c.match) << c.what;
}

TEST(MatchUsbDevice, namesAgreeOnVendorOrProductTokens)
{
    const QStringList peerTokens = usb_match::tokens("Galaxy S23 Ultra");
    EXPECT_EQ(peerTokens, QStringList({"galaxy", "s23", "ultra"}));
    EXPECT_FALSE(usb_match::_namesAgree(peerTokens, device(0x04E8, "SAMSUNG", "SAMSUNG_Android")));
    // One shared word is enough, here "galaxy", and letter case does not matter.
    EXPECT_TRUE(usb_match::_namesAgree(peerTokens, device(0x04E8, "Samsung", "Galaxy")));
    // Both words are equal on the two sides and still do not count, because they are generic and
    // would pair unrelated devices.
    EXPECT_FALSE(usb_match::_namesAgree(usb_match::tokens("Ultra Lite"), device(0x04E8, "ultra", "lite")));
}

TEST(IsPeerCableAttached, tetheredOrMatched)
{
    lan::DeviceInfo p = peer("Pixel", lan::DeviceOS::android);
    EXPECT_FALSE(isPeerCableAttached(UsbMatch::noMatch(), p));
    EXPECT_TRUE(isPeerCableAttached({device(0x18D1, "Google", "Pixel"), 1, UsbMatchStrength::name}, p));
    // Tethering alone is enough, even when the matching found nothing.
    p.usbTethered = true;
    EXPECT_TRUE(isPeerCableAttached(UsbMatch::noMatch(), p));
}

} // namespace
} // namespace tavelo::usb
