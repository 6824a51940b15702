// The host key file, the token signature and the Android public-key text.
#include "adb_keys.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <openssl/pem.h>

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace tavelo::adb {
namespace {

const std::string kFixtures = TAVELO_ADB_FIXTURES;

std::string readFile(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path;
    return f.readAll().toStdString();
}

PrivateKey goldenKey()
{
    const std::string pem = readFile(kFixtures + "/golden_adbkey");
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    PrivateKey key(PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr));
    BIO_free(bio);
    return key;
}

mode_t modeOf(const std::string& path)
{
    struct stat st { };
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}

TEST(AdbKeys, PublicKeyMatchesWhatTheReferenceHostWritesForTheSameKey)
{
    // golden_adbkey.pub was written by a stock ADB host's keygen for golden_adbkey: the key in base64, then a
    // comment of its own.
    PrivateKey key = goldenKey();
    ASSERT_TRUE(key);
    const std::vector<std::uint8_t> text = encode_public_key(key.get());
    const std::string golden = readFile(kFixtures + "/golden_adbkey.pub");
    ASSERT_EQ(text.size(), 717u);
    EXPECT_EQ(std::string(text.begin(), text.begin() + 700), golden.substr(0, golden.find(' ')));
    EXPECT_EQ(std::string(text.begin() + 700, text.end()), std::string(" tavelo-transfer\0", 17));
    EXPECT_EQ(androidPublicKey(key.get()).size(), 524u);
}

TEST(AdbKeys, SignatureEqualsOpensslPkeyutlWithSha1Digest)
{
    QTemporaryDir dir;
    const std::string tokenPath = dir.filePath(QStringLiteral("token")).toStdString();
    std::vector<std::uint8_t> token(20);
    for (int i = 0; i < 20; ++i)
        token[i] = static_cast<std::uint8_t>(i * 13 + 1);
    {
        QFile f(QString::fromStdString(tokenPath));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(token.data()), 20);
    }
    const std::string sigPath = dir.filePath(QStringLiteral("sig")).toStdString();
    const std::string command = "openssl pkeyutl -sign -inkey '" + kFixtures
        + "/golden_adbkey' -pkeyopt digest:sha1 -in '" + tokenPath + "' -out '" + sigPath + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string reference = readFile(sigPath);

    PrivateKey key = goldenKey();
    auto signature = sign_auth_token(key.get(), token);
    ASSERT_TRUE(signature.ok());
    EXPECT_EQ(std::string(signature.value().begin(), signature.value().end()), reference);

    for (std::size_t size : {19u, 21u, 0u}) {
        auto bad = sign_auth_token(key.get(), std::vector<std::uint8_t>(size, 1));
        ASSERT_FALSE(bad.ok());
        EXPECT_EQ(bad.error().displayText(), "malformed message header: auth token must be 20 bytes");
    }
}

TEST(AdbKeys, MakesAPrivateKeyFileOnceAndKeepsUsingIt)
{
    QTemporaryDir dir;
    const std::string keyDir = dir.filePath(QStringLiteral("a/b/adb")).toStdString();
    auto first = load_or_create_key(keyDir);
    ASSERT_TRUE(first.ok()) << first.error().displayText();
    EXPECT_EQ(modeOf(keyDir), 0700u);
    EXPECT_EQ(modeOf(keyDir + "/adbkey"), 0600u);
    EXPECT_EQ(EVP_PKEY_get_bits(first.value().get()), 2048);
    EXPECT_EQ(readFile(keyDir + "/adbkey").rfind("-----BEGIN PRIVATE KEY-----\n", 0), 0u);

    auto second = load_or_create_key(keyDir);
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(encode_public_key(first.value().get()), encode_public_key(second.value().get()));
    EXPECT_EQ(QDir(QString::fromStdString(keyDir)).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(AdbKeys, ADamagedKeyIsMovedAsideBeforeANewOneIsMade)
{
    for (const std::string& damaged : {std::string(), std::string("-----BEGIN PRIVATE KEY-----\ngarbage\n")}) {
        QTemporaryDir dir;
        const std::string keyDir = dir.path().toStdString();
        {
            QFile f(QString::fromStdString(keyDir + "/adbkey"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(damaged.data(), static_cast<qint64>(damaged.size()));
            f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        }
        auto key = load_or_create_key(keyDir);
        ASSERT_TRUE(key.ok()) << key.error().displayText();
        EXPECT_EQ(modeOf(keyDir + "/adbkey"), 0600u);
        const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("adbkey.damaged-*")}, QDir::Files);
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(readFile(keyDir + "/" + aside[0].toStdString()), damaged);
    }
}

TEST(AdbKeys, KeyFilesThatOthersCouldReadOrThatAskForAPassPhrase)
{
    const std::string golden = readFile(kFixtures + "/golden_adbkey");
    const std::string goldenPublic = base64(androidPublicKey(goldenKey().get()));
    std::string withPassPhrase;
    {
        BIO* bio = BIO_new(BIO_s_mem());
        ASSERT_EQ(PEM_write_bio_PKCS8PrivateKey(
                      bio, goldenKey().get(), EVP_aes_128_cbc(), nullptr, 0, nullptr, const_cast<char*>("secret")),
            1);
        char* data = nullptr;
        const long size = BIO_get_mem_data(bio, &data);
        withPassPhrase.assign(data, static_cast<std::size_t>(size));
        BIO_free(bio);
    }
    enum class Outcome { tightened, refused };
    struct Case {
        const char* name;
        std::string content;
        mode_t mode;
        bool foreign; // owned by another user (needs root to set up)
        bool link;
        Outcome outcome;
        const char* logged;
    };
    const Case cases[] = {
        {"0644, this user's", golden, 0644, false, false, Outcome::tightened, "had mode 0644; it is now 0600"},
        {"0660, this user's", golden, 0660, false, false, Outcome::tightened, "had mode 0660; it is now 0600"},
        {"0644, another user's", golden, 0644, true, false, Outcome::refused, "must be a regular file of this user"},
        {"a symbolic link", golden, 0600, false, true, Outcome::refused, "it is a symbolic link"},
        {"a pass phrase", withPassPhrase, 0600, false, false, Outcome::refused, "protected by a pass phrase"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.foreign && ::geteuid() != 0) {
            std::printf("skipped \"%s\": giving a file to another user needs root\n", c.name);
            continue;
        }
        QTemporaryDir dir, elsewhere;
        const std::string keyDir = dir.path().toStdString();
        const std::string real = (c.link ? elsewhere.path().toStdString() : keyDir) + "/adbkey";
        {
            QFile f(QString::fromStdString(real));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content.data(), static_cast<qint64>(c.content.size()));
        }
        ASSERT_EQ(::chmod(real.c_str(), c.mode), 0);
        if (c.foreign) {
            ASSERT_EQ(::chown(real.c_str(), 65534, 65534), 0);
        }
        if (c.link) {
            ASSERT_EQ(::symlink(real.c_str(), (keyDir + "/adbkey").c_str()), 0);
        }

        testing::internal::CaptureStderr();
        auto key = load_or_create_key(keyDir);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("[adb] "), std::string::npos) << log;
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        if (c.outcome == Outcome::tightened) {
            ASSERT_TRUE(key.ok()) << key.error().displayText();
            EXPECT_EQ(base64(androidPublicKey(key.value().get())), goldenPublic); // the same key, not a new one
            EXPECT_EQ(modeOf(real), 0600u);
        } else {
            ASSERT_FALSE(key.ok());
            EXPECT_EQ(key.error().kind(), AdbError::Kind::Io);
            EXPECT_EQ(modeOf(real), c.mode);
        }
        EXPECT_EQ(readFile(real), c.content); // never replaced, moved or rewritten
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 1);
    }
}

} // namespace
} // namespace tavelo::adb
