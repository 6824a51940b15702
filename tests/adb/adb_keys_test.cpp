// The host key file, the token signature and the Android public-key text.
#include "adb_keys.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <openssl/pem.h>

#include <cstdio>
#include <sys/stat.h>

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
    struct stat st{};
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
    const std::string command = "openssl pkeyutl -sign -inkey '" + kFixtures + "/golden_adbkey' -pkeyopt digest:sha1 -in '" +
                                tokenPath + "' -out '" + sigPath + "'";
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

TEST(AdbKeys, RefusesAKeyFileOthersCanReadOrALink)
{
    QTemporaryDir dir;
    const std::string keyDir = dir.path().toStdString();
    ASSERT_TRUE(QFile::copy(QString::fromStdString(kFixtures + "/golden_adbkey"), dir.filePath(QStringLiteral("adbkey"))));
    ::chmod((keyDir + "/adbkey").c_str(), 0644);
    auto refused = load_or_create_key(keyDir);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind(), AdbError::Kind::Io);
    EXPECT_EQ(readFile(keyDir + "/adbkey"), readFile(kFixtures + "/golden_adbkey"));  // left as it was

    ::chmod((keyDir + "/adbkey").c_str(), 0600);
    EXPECT_TRUE(load_or_create_key(keyDir).ok());

    QTemporaryDir other;
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("adbkey")), other.filePath(QStringLiteral("adbkey"))));
    EXPECT_FALSE(load_or_create_key(other.path().toStdString()).ok());
}

}  // namespace
}  // namespace tavelo::adb
