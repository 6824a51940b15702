#include "services/records/errors.h"
#include "services/records/models.h"

#include <gtest/gtest.h>

using namespace tavelo::lan;

namespace {

Json validDevice()
{
    return Json::parse(R"({"id":"0123456789abcdef","name":"Desk","deviceType":"laptop","os":"linux",
        "status":"paired","ipAddress":"192.168.1.5","port":53317,"fingerprint":"ab","usbTethered":true,
        "textMessages":true})");
}

} // namespace

TEST(DeviceInfo, RoundTripWritesAllTenKeysInOrder)
{
    const DeviceInfo d = DeviceInfo::fromJson(validDevice());
    EXPECT_EQ(d.deviceType, DeviceType::laptop);
    EXPECT_EQ(d.os, DeviceOS::linux_);
    EXPECT_EQ(d.port, 53317);
    EXPECT_TRUE(d.usbTethered);
    EXPECT_EQ(d.toJson().dump(), validDevice().dump());
}

// Each row edits one key of a valid announcement and says whether decoding must fail.
struct DeviceEdit {
    const char* label;
    const char* key;
    Json value; // discarded value = remove the key
    bool fails;
};

class DeviceInfoDecode : public ::testing::TestWithParam<DeviceEdit> { };

TEST_P(DeviceInfoDecode, StrictFieldsFailAndOthersFallBack)
{
    const auto& c = GetParam();
    Json j = validDevice();
    if (c.value.is_discarded())
        j.erase(c.key);
    else
        j[c.key] = c.value;
    if (c.fails)
        EXPECT_THROW(DeviceInfo::fromJson(j), DecodeError);
    else
        EXPECT_NO_THROW(DeviceInfo::fromJson(j));
}

const Json kRemove = Json(Json::value_t::discarded);

INSTANTIATE_TEST_SUITE_P(Edits, DeviceInfoDecode,
    ::testing::Values(DeviceEdit{"port_float", "port", Json(53317.0), true},
        DeviceEdit{"port_text", "port", Json("53317"), true}, DeviceEdit{"port_missing", "port", kRemove, true},
        DeviceEdit{"port_huge_unsigned", "port", Json(std::uint64_t(1) << 63), true},
        DeviceEdit{"id_number", "id", Json(5), true}, DeviceEdit{"id_empty", "id", Json(""), true},
        DeviceEdit{"id_group_separator", "id", Json("0123456789abcdef/"), true},
        DeviceEdit{"id_backslash", "id", Json("0123456789abcdef\\"), true},
        DeviceEdit{"id_space", "id", Json("a b"), true}, DeviceEdit{"id_non_ascii", "id", Json("caf\u00e9"), true},
        DeviceEdit{"id_65_characters", "id", Json(std::string(65, 'a')), true},
        DeviceEdit{"id_64_characters", "id", Json(std::string(64, 'a')), false},
        DeviceEdit{"id_all_allowed_signs", "id", Json("Az09._-"), false},
        DeviceEdit{"name_missing", "name", kRemove, true}, DeviceEdit{"ip_null", "ipAddress", Json(nullptr), true},
        DeviceEdit{"fingerprint_number", "fingerprint", Json(1), true},
        DeviceEdit{"fingerprint_null", "fingerprint", Json(nullptr), false},
        DeviceEdit{"fingerprint_missing", "fingerprint", kRemove, false},
        DeviceEdit{"type_unlisted", "deviceType", Json("toaster"), false},
        DeviceEdit{"os_number", "os", Json(3), false}, DeviceEdit{"flags_missing", "usbTethered", kRemove, false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(DeviceInfo, EnumAndFlagFallbacks)
{
    Json j = validDevice();
    j["deviceType"] = "toaster";
    j["status"] = "sleeping";
    j["os"] = nullptr;
    j["usbTethered"] = "true";
    j["textMessages"] = 1;
    j.erase("fingerprint");
    const DeviceInfo d = DeviceInfo::fromJson(j);
    EXPECT_EQ(d.deviceType, DeviceType::unknown);
    EXPECT_EQ(d.status, DeviceStatus::discovered);
    EXPECT_EQ(d.os, DeviceOS::unknown);
    EXPECT_FALSE(d.usbTethered);
    EXPECT_FALSE(d.textMessages);
    EXPECT_EQ(d.fingerprint, "");
}

TEST(DeviceInfo, EqualityFollowsIdAndCopyWithKeepsIdentityFields)
{
    const DeviceInfo a = DeviceInfo::fromJson(validDevice());
    const DeviceInfo b = a.copyWith({.name = "Other", .ipAddress = "10.0.0.9", .port = 1});
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_EQ(b.name, "Other");
    EXPECT_EQ(b.ipAddress, "10.0.0.9");
    EXPECT_EQ(b.deviceType, a.deviceType);
    EXPECT_EQ(b.fingerprint, a.fingerprint);
    EXPECT_EQ(enumLabel(DeviceType::desktop), "DeviceType.desktop");
    EXPECT_EQ(enumLabel(TransferState::inProgress), "TransferState.inProgress");
    EXPECT_EQ(enumName(DeviceOS::linux_), "linux");
}

TEST(FileEntry, MinimalJsonRoundTrip)
{
    FileEntry f;
    f.relativePath = "dir/a.txt";
    f.size = 12;
    const Json j = f.toJson();
    EXPECT_EQ(j.dump(), R"({"relativePath":"dir/a.txt","size":12,"mimeType":"application/octet-stream"})");
    EXPECT_EQ(FileEntry::fromJson(j), f);

    f.sha256 = "ff";
    f.modified = 1'700'000'000'000;
    EXPECT_EQ(FileEntry::fromJson(f.toJson()), f);
}

TEST(FileEntry, DecodeRules)
{
    auto decode = [](const char* text) { return FileEntry::fromJson(Json::parse(text)); };
    EXPECT_FALSE(decode(R"({"relativePath":"a","size":1,"modified":1.7e12})").modified);
    EXPECT_FALSE(decode(R"({"relativePath":"a","size":1,"modified":"1700000000000"})").modified);
    EXPECT_FALSE(decode(R"({"relativePath":"a","size":1,"modified":null})").modified);
    EXPECT_EQ(decode(R"({"relativePath":"a","size":1,"mimeType":null})").mimeType, "application/octet-stream");
    EXPECT_THROW(decode(R"({"relativePath":"a","size":1.0})"), DecodeError);
    EXPECT_THROW(decode(R"({"relativePath":7,"size":1})"), DecodeError);
    EXPECT_THROW(decode(R"({"relativePath":"a","size":1,"sha256":5})"), DecodeError);
    EXPECT_THROW(decode(R"(["a"])"), DecodeError);
}

TEST(FileEntry, FileName)
{
    auto name = [](const char* p) { return FileEntry{.relativePath = p}.fileName(); };
    EXPECT_EQ(name("dir/sub/"), "dir/sub/");
    EXPECT_EQ(name("dir/a.txt"), "a.txt");
    EXPECT_EQ(name("a.txt"), "a.txt");
}

TEST(FileEntry, SensibleModifiedBounds)
{
    const qint64 now = 1'750'000'000'000;
    const qint64 day = 86'400'000;
    const qint64 y1980 = 315'532'800'000;
    auto at = [&](std::optional<qint64> m) { return FileEntry{.modified = m}.sensibleModified(now); };
    EXPECT_FALSE(at(std::nullopt));
    EXPECT_FALSE(at(0));
    EXPECT_FALSE(at(y1980 - 1));
    EXPECT_EQ(at(y1980)->toMSecsSinceEpoch(), y1980);
    EXPECT_EQ(at(now + 3'600'000)->toMSecsSinceEpoch(), now + 3'600'000);
    EXPECT_EQ(at(now + day)->toMSecsSinceEpoch(), now + day);
    EXPECT_FALSE(at(now + day + 1));
    EXPECT_FALSE(at(now + 2 * day));
}

TEST(TransferConfig, CopyWithKeepsNameAndPort)
{
    TransferConfig c{.deviceName = "Mac", .port = 4000, .downloadDir = "/d"};
    const TransferConfig d = c.copyWith({.autoAcceptPaired = true, .pairedOnly = true});
    EXPECT_EQ(d.deviceName, "Mac");
    EXPECT_EQ(d.port, 4000);
    EXPECT_EQ(d.downloadDir, "/d");
    EXPECT_TRUE(d.autoAcceptPaired);
    EXPECT_TRUE(d.pairedOnly);
    EXPECT_TRUE(d.enableResume);
}
