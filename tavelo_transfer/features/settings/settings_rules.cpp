/*
 * Turns what the settings page holds as text, flags and positions into checked values, and turns
 * stored values back into text for display. The functions keep nothing between calls: the
 * settings, the running service, the visibility window and the clipboard come in as arguments.
 * Input that fails its check comes back as false, an empty optional or a default, so callers need
 * no exception handling here. Both time functions share two helpers, one cutting a system locale
 * name down to what ICU is given and one asking ICU for a pattern, and each has its own answer
 * when no pattern comes back.
 */
#include "settings_rules.h"

#include "features/app_settings/app_settings.h"
#include "platform/system_clipboard.h"
#include "services/transfer_service.h"
#include "shell/format_utils.h"

#include <QHash>
#include <QMetaObject>

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>

namespace tavelo::settings {

namespace {

constexpr int kMinPort = 1;
constexpr int kMaxPort = 65535;
constexpr int kFingerprintGroups = 16;
const QString kNoFingerprint = QStringLiteral("N/A");

icu::Locale icuLocale(const QString& name)
{
    // "de_DE.UTF-8@euro" -> "de_DE"
    QString base = name.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    // The temporary byte array lives until the end of this full expression, so the pointer stays
    // valid while the locale is built.
    return icu::Locale(base.toLatin1().constData());
}

std::optional<icu::UnicodeString> patternFor(const icu::Locale& locale, const char* skeleton)
{
    // ICU calls do nothing when handed a status that already holds an error, so it has to start
    // out as success.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    // Checked before the generator is used, because a failed createInstance() leaves no object to
    // call.
    if (U_FAILURE(status))
        return std::nullopt;
    icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
    if (U_FAILURE(status))
        return std::nullopt;
    return pattern;
}

} // namespace

QString labelKeyOf(SettingsSection section)
{
    switch (section) {
    case SettingsSection::general:
        return QStringLiteral("settingsGeneral");
    case SettingsSection::network:
        return QStringLiteral("settingsNetwork");
    case SettingsSection::security:
        return QStringLiteral("settingsSecurity");
    case SettingsSection::devices:
        return QStringLiteral("settingsPairedDevices");
    case SettingsSection::about:
        return QStringLiteral("settingsAbout");
    }
    // Reached only by a value cast from outside the enum. The switch has no default, so a compiler
    // can warn when a new section lacks a case.
    return QStringLiteral("settingsGeneral");
}

SettingsSection sectionAt(int position)
{
    if (position < 0 || position >= kSectionCount)
        return SettingsSection::general;
    // The enumerators count from 0, so positions 0 to 4 map straight onto them: 4 gives about, 5
    // is caught above. A new section needs kSectionCount raised too, or it reads as general.
    return static_cast<SettingsSection>(position);
}

bool commitDeviceName(
    const QString& text, shell::SettingsNotifier& settings, lan::TransferService& service, QObject* ring)
{
    const QString name = text.trimmed();
    if (name.isEmpty())
        return false;
    settings.setDeviceName(name);
    service.updateDeviceName(name);
    // The lookup wants the normalised signature with its parentheses, the call below the bare
    // name. A ring without this method is passed over, and the commit still counts as done.
    if (ring && ring->metaObject()->indexOfMethod("refreshLocalDevice()") >= 0)
        QMetaObject::invokeMethod(ring, "refreshLocalDevice");
    return true;
}

QString digitsOnly(const QString& text)
{
    QString digits;
    digits.reserve(text.size());
    for (const QChar c : text) {
        // An explicit range, because QChar::isDigit() would also let through the digits of other
        // scripts.
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    }
    return digits;
}

std::optional<int> parseListenPort(const QString& text)
{
    // Equal sizes mean nothing was filtered out. "80a" shrinks from 3 to 2 and is refused, as are
    // "+80" and " 80", which the number conversion alone would accept.
    if (text.isEmpty() || digitsOnly(text).size() != text.size())
        return std::nullopt;
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    // A number too long for 64 bits clears ok; "65536" converts but lies above the range. Leading
    // zeros do no harm: "0080" gives 80.
    if (!ok || value < kMinPort || value > kMaxPort)
        return std::nullopt;
    return static_cast<int>(value);
}

shell::VisibleTo visibleToChoice(bool windowOpen, bool visiblePairedOnly)
{
    // An open window outranks the stored flag, so paired-only shows again once the window has
    // closed.
    if (windowOpen)
        return shell::VisibleTo::everyoneForNow;
    return visiblePairedOnly ? shell::VisibleTo::pairedOnly : shell::VisibleTo::everyone;
}

bool chooseVisibleTo(shell::EveryoneWindow& window, bool visiblePairedOnly, shell::VisibleTo choice)
{
    if (choice == visibleToChoice(window.isOpen(), visiblePairedOnly))
        return false;
    window.choose(choice);
    return true;
}

QString timeOfDay(const QDateTime& instant, const QString& localeName, bool use24Hour)
{
    const auto fallback = [&] { return instant.time().toString(QStringLiteral("HH:mm")); };
    const icu::Locale locale = icuLocale(localeName);
    // ICU replaces "j" by the hour form the locale prefers, while "H" asks for hours 0 to 23
    // whatever the locale.
    const auto pattern = patternFor(locale, use24Hour ? "Hm" : "jm");
    if (!pattern)
        return fallback();
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat formatter(*pattern, locale, status);
    if (U_FAILURE(status))
        return fallback();
    // The wall time of the instant's own zone, written as UTC.
    formatter.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString("UTC")));
    // Relabels the wall time instead of converting it: 14:30 at +02:00 becomes 14:30 UTC, which
    // the UTC formatter prints as 14:30. Converting the instant would print 12:30.
    const QDateTime wall(instant.date(), instant.time(), Qt::UTC);
    icu::UnicodeString out;
    formatter.format(static_cast<UDate>(wall.toMSecsSinceEpoch()), out);
    // Both sides hold UTF-16 units. The length is passed along because ICU's buffer need not end
    // in a NUL.
    return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

bool localeUses24Hour(const QString& localeName)
{
    const auto pattern = patternFor(icuLocale(localeName), "j");
    if (!pattern)
        return false;
    const QString text(reinterpret_cast<const QChar*>(pattern->getBuffer()), pattern->length());
    // In ICU patterns "H" counts 0 to 23 and "k" 1 to 24, while "h" and "K" are the 12-hour forms.
    return text.contains(QLatin1Char('H')) || text.contains(QLatin1Char('k'));
}

QString systemTimeLocale()
{
    // A variable that is set but empty counts as unset and the next one is tried. The value goes
    // back whole, with any ".UTF-8", which icuLocale() cuts off later.
    for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            return value;
    }
    return QStringLiteral("C");
}

QString fingerprintDisplay(const QString& held)
{
    if (held.isEmpty() || held == kNoFingerprint)
        return kNoFingerprint;
    return format::formatFingerprint(held, kFingerprintGroups);
}

QString copyFingerprint(const QString& held, SystemClipboard& clipboard)
{
    const QString value = held.isEmpty() ? kNoFingerprint : held;
    clipboard.setText(value);
    return value;
}

QString pairedOsLabel(const QString& os)
{
    // Built once, on the first call. Keys match exactly, case included, so "Windows" as input
    // gives "Unknown".
    static const QHash<QString, QString> labels{
        {QStringLiteral("windows"), QStringLiteral("Windows")},
        {QStringLiteral("macos"), QStringLiteral("macOS")},
        {QStringLiteral("linux"), QStringLiteral("Linux")},
        {QStringLiteral("ios"), QStringLiteral("iOS")},
        {QStringLiteral("ipados"), QStringLiteral("iPadOS")},
        {QStringLiteral("android"), QStringLiteral("Android")},
        {QStringLiteral("huawei"), QStringLiteral("HarmonyOS")},
    };
    return labels.value(os, QStringLiteral("Unknown"));
}

} // namespace tavelo::settings
