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

class PreferenceStrictness : public ::testing::TestWithParam<MistypedCase> { };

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
        MistypedCase{"bool", Json(true), true, false, false}, MistypedCase{"null", Json(nullptr), false, false, false},
        MistypedCase{"list", Json::array({"a"}), false, false, false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(SettingsPreferenceStore, TypesSurviveTheIniFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("prefs.ini");
    {
        SettingsPreferenceStore prefs(path);
        prefs.setString("deviceName", "true"); // a text that looks like a boolean stays a text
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

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

QStringList* capturedLines = nullptr;
void capture(QtMsgType, const QMessageLogContext&, const QString& text)
{
    if (capturedLines)
        *capturedLines << text;
}

struct DamageCase {
    const char* label;
    // The damaged file made of the good one.
    QByteArray (*damage)(const QByteArray& good);
    // Settings that must still read back.
    QStringList kept;
};

class DamagedSettingsFile : public ::testing::TestWithParam<DamageCase> { };

} // namespace

// A file that does not read whole is copied aside before anything is written, what could be read is kept, and one
// line says so; a copy from an earlier damage is never overwritten.
TEST_P(DamagedSettingsFile, IsKeptAsideAndWhatReadsIsKept)
{
    const DamageCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath("tavelo-transfer.ini");
    {
        SettingsPreferenceStore prefs(path);
        prefs.setString("deviceName", "Studio");
        prefs.setInt("listenPort", 53317);
        prefs.setString("device_id", "0123456789abcdef");
        prefs.sync();
    }
    const QByteArray damaged = c.damage(readAll(path));
    writeAll(path, damaged);
    writeAll(path + ".bad", "an older copy");

    QStringList log;
    capturedLines = &log;
    const auto previous = qInstallMessageHandler(capture);
    {
        SettingsPreferenceStore prefs(path);
        SettingsPreferenceStore again(path); // the host and the App open the same file: one line
        EXPECT_EQ(prefs.damagedCopy(), path + ".bad.2");
        for (const QString& key : c.kept)
            EXPECT_TRUE(prefs.contains(key)) << key.toStdString();
        if (c.kept.contains("deviceName")) {
            EXPECT_EQ(prefs.getString("deviceName"), QString("Studio"));
        }
        prefs.setBool("autoAcceptPaired", true);
        prefs.sync();
    }
    qInstallMessageHandler(previous);
    capturedLines = nullptr;

    EXPECT_EQ(readAll(path + ".bad"), "an older copy");
    EXPECT_EQ(readAll(path + ".bad.2"), damaged);
    const QStringList lines = log.filter("is damaged");
    ASSERT_EQ(lines.size(), 1) << log.join('\n').toStdString();
    EXPECT_TRUE(lines[0].contains(path + ".bad.2")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QString("%1 setting(s) were read").arg(c.kept.size()))) << lines[0].toStdString();
    // Written anew, the file reads whole: nothing more is copied.
    SettingsPreferenceStore later(path);
    EXPECT_FALSE(later.damagedCopy());
    EXPECT_EQ(later.getBool("autoAcceptPaired"), true);
}

INSTANTIATE_TEST_SUITE_P(Damage, DamagedSettingsFile,
    ::testing::Values(DamageCase{"random_bytes",
                          [](const QByteArray&) {
                              QByteArray noise;
                              quint32 x = 12345;
                              for (int i = 0; i < 3000; ++i) {
                                  x = x * 1103515245u + 12345u;
                                  // Random bytes without "=" or a line feed: nothing in them reads as a setting.
                                  char b = char(x >> 16);
                                  noise += (b == '=' || b == '\n') ? 'x' : b;
                              }
                              return noise;
                          },
                          {}},
        DamageCase{"cut_in_a_key", [](const QByteArray& good) { return good.left(good.indexOf("listenPort") + 6); },
            {"device_id", "deviceName"}},
        DamageCase{"a_section_cut_short", [](const QByteArray& good) { return good + "[Gen\n"; },
            {"device_id", "deviceName", "listenPort"}},
        // Only one of the two values could be kept: the file is damaged, not silently cut to one of them.
        DamageCase{"a_key_set_twice",
            [](const QByteArray& good) { return good + "device_id=\"\\\"fedcba9876543210\\\"\"\n"; },
            {"device_id", "deviceName", "listenPort"}},
        DamageCase{"a_line_that_is_not_a_setting",
            [](const QByteArray& good) { return good + "paired devices were here\n"; },
            {"device_id", "deviceName", "listenPort"}}),
    [](const auto& info) { return std::string(info.param.label); });
