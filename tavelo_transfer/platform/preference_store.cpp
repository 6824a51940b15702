/*
 * Stores preferences as JSON text in an INI file and reads them back by type. The base class sends
 * its typed getters through one checked read (_typed over readRaw) and its setters through
 * writeRaw; the QSettings subclass supplies the storage behind those two. On opening, it examines
 * the file's raw bytes and copies a damaged file aside before anything is written, since QSettings
 * writes back only what it could parse. Absent, unreadable and wrongly typed values all come back
 * as nothing, so the caller chooses the default.
 */
#include "preference_store.h"

#include "tavelo_platform_log.h"

#include <QFile>
#include <QSet>
#include <QSettings>

namespace tavelo {

using Json = nlohmann::ordered_json;

namespace {

bool isText(const Json& j)
{
    return j.is_string();
}
bool isInteger(const Json& j)
{
    // True for signed and unsigned integers, but not for 5.0, which the parser keeps as floating
    // point.
    return j.is_number_integer();
}
bool isNumber(const Json& j)
{
    // Integers count too, so getDouble reads a stored 5 as 5.0, while getInt refuses a stored 5.0.
    return j.is_number();
}
bool isBool(const Json& j)
{
    return j.is_boolean();
}
bool isTextList(const Json& j)
{
    if (!j.is_array())
        return false;
    for (const auto& e : j)
        if (!e.is_string())
            return false;
    // An empty array passes, so getStringList tells a stored empty list from an absent key.
    return true;
}

QString fromStd(const std::string& s)
{
    return QString::fromStdString(s);
}

} // namespace

// Checks the type before a getter converts the value: get<std::string>() and get<bool>() throw on
// JSON of another type. An absent key is silent here, a wrong type is logged; typeName serves only
// that message.
std::optional<Json> PreferenceStore::_typed(
    const QString& key, bool (*accepts)(const Json&), const char* typeName) const
{
    auto raw = readRaw(key);
    if (!raw)
        return std::nullopt;
    if (!accepts(*raw)) {
        qCWarning(lcTaveloPlatform) << "preference" << key << "is not a" << typeName << "- ignored";
        return std::nullopt;
    }
    return raw;
}

std::optional<QString> PreferenceStore::getString(const QString& key) const
{
    auto j = _typed(key, isText, "text");
    return j ? std::optional(fromStd(j->get<std::string>())) : std::nullopt;
}

std::optional<qint64> PreferenceStore::getInt(const QString& key) const
{
    auto j = _typed(key, isInteger, "integer");
    if (!j)
        return std::nullopt;
    // The parser keeps non-negative integers as unsigned 64-bit, so 9223372036854775808 passes
    // isInteger yet does not fit qint64 and would turn negative; 9223372036854775807 is still
    // accepted.
    if (j->is_number_unsigned() && j->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max())) {
        qCWarning(lcTaveloPlatform) << "preference" << key << "is out of range - ignored";
        return std::nullopt;
    }
    return j->get<qint64>();
}

std::optional<double> PreferenceStore::getDouble(const QString& key) const
{
    auto j = _typed(key, isNumber, "number");
    return j ? std::optional(j->get<double>()) : std::nullopt;
}

std::optional<bool> PreferenceStore::getBool(const QString& key) const
{
    auto j = _typed(key, isBool, "boolean");
    return j ? std::optional(j->get<bool>()) : std::nullopt;
}

std::optional<QStringList> PreferenceStore::getStringList(const QString& key) const
{
    auto j = _typed(key, isTextList, "list of texts");
    if (!j)
        return std::nullopt;
    QStringList out;
    for (const auto& e : *j)
        out << fromStd(e.get<std::string>());
    return out;
}

void PreferenceStore::setString(const QString& key, const QString& value)
{
    writeRaw(key, value.toStdString());
}
void PreferenceStore::setInt(const QString& key, qint64 value)
{
    writeRaw(key, Json(std::int64_t(value)));
}
void PreferenceStore::setDouble(const QString& key, double value)
{
    writeRaw(key, Json(value));
}
void PreferenceStore::setBool(const QString& key, bool value)
{
    writeRaw(key, Json(value));
}
void PreferenceStore::setStringList(const QString& key, const QStringList& value)
{
    // Made an array from the start, so an empty list is stored as [] and not as null, which
    // isTextList would refuse.
    Json arr = Json::array();
    for (const auto& s : value)
        arr.push_back(s.toStdString());
    writeRaw(key, arr);
}

static QString defaultIniPath()
{
    // Built only to ask QSettings which path it uses for these names; nothing is written through
    // it.
    QSettings probe(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("tavelo-transfer"),
        QStringLiteral("tavelo-transfer"));
    return probe.fileName();
}

SettingsPreferenceStore::SettingsPreferenceStore()
    : SettingsPreferenceStore(defaultIniPath())
{
}

SettingsPreferenceStore::SettingsPreferenceStore(const QString& iniPath)
    : _settings(std::make_unique<QSettings>(iniPath, QSettings::IniFormat))
{
    // Needs _settings already built, for its path, status and keys, and must come before the first
    // write, which could drop the lines that did not parse.
    _keepDamagedFile();
}

namespace {

// Why the lines do not read whole: the first line (from 1) that is neither empty, a comment, a section nor key=value,
// or the first that sets a key already set in its section (only one of the two values could be kept); nothing when
// every line reads.
std::optional<QString> unreadableLines(const QByteArray& data)
{
    const QList<QByteArray> lines = data.split('\n');
    QByteArray section;
    QSet<QByteArray> seen;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        if (line.isEmpty() || line.startsWith(';'))
            continue;
        if (line.startsWith('[') && line.endsWith(']')) {
            section = line;
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            return QStringLiteral("line %1 is not a setting").arg(i + 1);
        // Section and key are joined by a line feed, which no split line contains, so two
        // different pairs cannot collide. The same key under [A] and [B] is fine, but a section
        // opened a second time still counts its earlier keys.
        const QByteArray key = section + '\n' + line.left(equals).trimmed();
        if (seen.contains(key))
            return QStringLiteral("line %1 sets %2 a second time")
                .arg(i + 1)
                .arg(QString::fromUtf8(line.left(equals).trimmed()));
        seen.insert(key);
    }
    return std::nullopt;
}

// Damaged files already reported in this process, by path and content (the host and the App open the same one).
QSet<QString>& reportedDamage()
{
    static QSet<QString> files;
    return files;
}

} // namespace

void SettingsPreferenceStore::_keepDamagedFile()
{
    const QString path = _settings->fileName();
    QFile file(path);
    // No file yet, as on a first start, or one that cannot be opened: there is nothing to copy,
    // and _damagedCopy stays empty.
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return;
    const QByteArray data = file.readAll();
    file.close();
    QString why;
    // Only the first reason found is reported. The final byte is checked as well because a line
    // cut short, such as "volume=1" from "volume=10", can still look like a whole setting. An
    // empty file counts as undamaged.
    if (const auto lines = unreadableLines(data))
        why = *lines;
    else if (_settings->status() == QSettings::FormatError)
        why = QStringLiteral("it is not in the settings format");
    else if (!data.isEmpty() && !data.endsWith('\n')) // every line written ends with a line feed
        why = QStringLiteral("it ends in the middle of a line");
    else
        return;

    // The copy: a free name, or one that already holds these very bytes.
    std::optional<QString> copy;
    for (int n = 1; n <= kMaxDamagedCopies && !copy; ++n) {
        const QString candidate = path + QStringLiteral(".bad") + (n == 1 ? QString() : QStringLiteral(".%1").arg(n));
        QFile existing(candidate);
        if (!existing.exists()) {
            // QFile::copy does not overwrite an existing file. If it fails, the search stops
            // without trying further numbers.
            if (QFile::copy(path, candidate))
                copy = candidate;
            else
                break;
        } else if (existing.open(QIODevice::ReadOnly) && existing.readAll() == data) {
            // Reusing an identical copy keeps repeated starts on the same damaged file from using
            // up the kMaxDamagedCopies names.
            copy = candidate;
        }
    }
    // Set before the check for an earlier report, so a second store on the same file still knows
    // its copy although nothing more is logged.
    _damagedCopy = copy;
    // The content's hash is part of the entry, so the same file damaged differently later is
    // logged again.
    const QString seen = path + u'\n' + QString::number(qHash(data));
    if (reportedDamage().contains(seen))
        return;
    reportedDamage().insert(seen);
    const qsizetype readable = _settings->allKeys().size();
    if (copy)
        qCWarning(lcTaveloPlatform).noquote() << QStringLiteral(
            "settings file %1 is damaged (%2): a copy is kept as %3; %4 setting(s) were read from it, "
            "the others take their defaults")
                                                     .arg(path, why, *copy)
                                                     .arg(readable);
    else
        qCWarning(lcTaveloPlatform).noquote() << QStringLiteral(
            "settings file %1 is damaged (%2) and no copy of it could be kept; %3 setting(s) were read "
            "from it, the others take their defaults")
                                                     .arg(path, why)
                                                     .arg(readable);
}

// Defined here because the unique_ptr needs the complete QSettings type to delete it, and the
// header only forward-declares that class.
SettingsPreferenceStore::~SettingsPreferenceStore() = default;

QString SettingsPreferenceStore::fileName() const
{
    return _settings->fileName();
}

bool SettingsPreferenceStore::contains(const QString& key) const
{
    return _settings->contains(key);
}

void SettingsPreferenceStore::remove(const QString& key)
{
    _settings->remove(key);
}

QStringList SettingsPreferenceStore::keys() const
{
    return _settings->allKeys();
}

void SettingsPreferenceStore::sync()
{
    // Besides writing pending changes, QSettings::sync takes in changes other processes made to
    // the file.
    _settings->sync();
}

std::optional<Json> SettingsPreferenceStore::readRaw(const QString& key) const
{
    const QVariant v = _settings->value(key);
    if (!v.isValid())
        return std::nullopt;
    // Every value is written as JSON text; anything else (a hand edit) is unreadable.
    Json j = Json::parse(v.toString().toStdString(), nullptr, /*allow_exceptions=*/false);
    // With exceptions off, a failed parse gives a discarded value. A hand-typed bare word such as
    // hello ends here, while 12 or true is valid JSON and reads normally.
    if (j.is_discarded()) {
        qCWarning(lcTaveloPlatform) << "preference" << key << "has an unreadable value - ignored";
        return std::nullopt;
    }
    return j;
}

void SettingsPreferenceStore::writeRaw(const QString& key, const Json& value)
{
    // dump() keeps the type visible in the text: the string 5 is stored with JSON quotes, the
    // integer 5 without them, and the double as 5.0.
    _settings->setValue(key, QString::fromStdString(value.dump()));
}

} // namespace tavelo
