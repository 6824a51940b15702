#include "memory_preference_store.h"
#include "platform/preference_store.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using tavelo::SettingsPreferenceStore;
using tavelo::test::MemoryPreferenceStore;
using Json = nlohmann::ordered_json;

// Stored forms that must be refused by the typed read that does not match them.
struct MistypedCase {
    const char* label;
    Json stored;
    bool asBool, asInt, asString;
};

class PreferenceStrictness : public ::testing::TestWithParam<MistypedCase> {};

TEST_P(PreferenceStrictness, MistypedValueIsRefusedNotCoerced)
{
    const auto& c = GetParam();
    MemoryPreferenceStore prefs;
    prefs.setRawJson("k", c.stored);
    EXPECT_EQ(prefs.getBool("k").has_value(), c.asBool);
    EXPECT_EQ(prefs.getInt("k").has_value(), c.asInt);
    EXPECT_EQ(prefs.getString("k").has_value(), c.asString);
}

INSTANTIATE_TEST_SUITE_P(Values, PreferenceStrictness,
                         ::testing::Values(MistypedCase{"text_true", Json("true"), false, false, true},
                                           MistypedCase{"one", Json(1), false, true, false},
                                           MistypedCase{"float_integer", Json(53317.0), false, false, false},
                                           MistypedCase{"bool", Json(true), true, false, false},
                                           MistypedCase{"null", Json(nullptr), false, false, false},
                                           MistypedCase{"list", Json::array({"a"}), false, false, false}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(SettingsPreferenceStore, TypesSurviveTheIniFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("prefs.ini");
    {
        SettingsPreferenceStore prefs(path);
        prefs.setString("deviceName", "true");  // a text that looks like a boolean stays a text
        prefs.setInt("listenPort", 53317);
        prefs.setBool("autoAcceptPaired", true);
        prefs.setDouble("ratio", 1.5);
        prefs.setStringList("addresses", {"10.0.0.2", "a,b"});
        prefs.sync();
    }
    SettingsPreferenceStore prefs(path);
    EXPECT_EQ(prefs.getString("deviceName"), QString("true"));
    EXPECT_FALSE(prefs.getBool("deviceName"));
    EXPECT_EQ(prefs.getInt("listenPort"), 53317);
    EXPECT_EQ(prefs.getBool("autoAcceptPaired"), true);
    EXPECT_EQ(prefs.getDouble("ratio"), 1.5);
    EXPECT_EQ(prefs.getStringList("addresses"), QStringList({"10.0.0.2", "a,b"}));
    EXPECT_FALSE(prefs.getInt("ratio"));
    prefs.remove("listenPort");
    EXPECT_FALSE(prefs.contains("listenPort"));
}

TEST(SettingsPreferenceStore, HandEditedValueIsIgnored)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("prefs.ini");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[General]\nautoAcceptPaired=yes\nlistenPort=8080.0\n");
    f.close();
    SettingsPreferenceStore prefs(path);
    EXPECT_FALSE(prefs.getBool("autoAcceptPaired"));
    EXPECT_FALSE(prefs.getInt("listenPort"));
}
