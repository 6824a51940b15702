#pragma once

#include <nlohmann/json.hpp>

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QSettings;

namespace tavelo {

// Key-value preferences with strict typed reads: a value stored with another type is refused (the read
// gives nothing and logs the key), never coerced, so a stored "yes" is not read as true and 5.0 is not
// an integer. Values are kept as JSON so their type survives a round trip through any backing file.
class PreferenceStore {
public:
    virtual ~PreferenceStore() = default;

    std::optional<QString> getString(const QString& key) const;
    std::optional<qint64> getInt(const QString& key) const;
    std::optional<double> getDouble(const QString& key) const;
    std::optional<bool> getBool(const QString& key) const;
    std::optional<QStringList> getStringList(const QString& key) const;

    void setString(const QString& key, const QString& value);
    void setInt(const QString& key, qint64 value);
    void setDouble(const QString& key, double value);
    void setBool(const QString& key, bool value);
    void setStringList(const QString& key, const QStringList& value);

    virtual bool contains(const QString& key) const = 0;
    virtual void remove(const QString& key) = 0;
    virtual QStringList keys() const = 0;
    // Makes pending writes durable; a no-op for stores that write through.
    virtual void sync() { }

protected:
    // The stored value, or nothing when the key is absent or its stored form is unreadable.
    virtual std::optional<nlohmann::ordered_json> readRaw(const QString& key) const = 0;
    virtual void writeRaw(const QString& key, const nlohmann::ordered_json& value) = 0;

private:
    std::optional<nlohmann::ordered_json> _typed(
        const QString& key, bool (*accepts)(const nlohmann::ordered_json&), const char* typeName) const;
};

// Preferences in an INI file. The default location is "tavelo-transfer/tavelo-transfer.ini" in the XDG config
// folder, one file shared by the host executable and the App library.
//
// A file that does not read whole (a format error, a line that is not key=value, or a last line cut short) is copied
// to "<file>.bad" (else "<file>.bad.2", ...: an older copy is never overwritten) when the store opens it, before
// anything is written, and one line is logged with the copy's name and the number of settings read; every setting
// that could be read is kept.
class SettingsPreferenceStore final : public PreferenceStore {
public:
    // Copies of a damaged file tried before giving up: "<file>.bad", "<file>.bad.2", ...
    static constexpr int kMaxDamagedCopies = 20;

    SettingsPreferenceStore();
    explicit SettingsPreferenceStore(const QString& iniPath);
    ~SettingsPreferenceStore() override;

    QString fileName() const;
    // Where the damaged file found on opening was kept; nothing when the file read whole.
    std::optional<QString> damagedCopy() const { return _damagedCopy; }
    bool contains(const QString& key) const override;
    void remove(const QString& key) override;
    QStringList keys() const override;
    void sync() override;

protected:
    std::optional<nlohmann::ordered_json> readRaw(const QString& key) const override;
    void writeRaw(const QString& key, const nlohmann::ordered_json& value) override;

private:
    void _keepDamagedFile();

    std::unique_ptr<QSettings> _settings;
    std::optional<QString> _damagedCopy;
};

} // namespace tavelo
