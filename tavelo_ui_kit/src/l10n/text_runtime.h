#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>

// What the generated text tables (AppLocalizations, TvKitLocalizations) share: the six languages, how a language is
// chosen, plural selection and the composition of a text from its pieces.
namespace tavelo::l10n {

// The languages that have a table, in the order a locale's language code is compared against them.
inline constexpr const char* kTableLanguages[] = {"de", "en", "es", "fr", "nl", "pt"};

// The supported locales as the root offers them to the user interface: English first.
const QStringList& supportedLanguages();

// The language code of a locale identifier such as "pt_BR", "de-CH" or "fr": the part before the first '_' or '-'.
QString languageCodeOf(const QString& locale);

// True when the locale's language code has a table.
bool isSupportedLocale(const QString& locale);

// The language the application shows for the setting `language`: the setting itself when it is exactly one of the
// supported codes, English otherwise (also for a code with a country part such as "pt_BR").
QString resolveLanguageSetting(const QString& setting);

// CLDR plural categories; the six languages use one, many and other for whole numbers.
enum class PluralCategory { zero, one, two, few, many, other };

// The CLDR category of a whole number in the language named by `localeName`.
PluralCategory pluralCategory(QStringView localeName, qint64 n);

// The form of a plural text: 0 takes the zero form, 1 the one form, any other count the form of its category
// ("one" -> one, "zero" -> zero, everything else -> other).
enum class PluralForm { zero = 0, one = 1, other = 2 };
PluralForm pluralForm(QStringView localeName, qint64 count);

// Raised when a table is asked for a language it does not have.
class UnsupportedLocaleError : public std::invalid_argument {
public:
    UnsupportedLocaleError(const char* className, const QString& locale);
};

namespace detail {

// One fixed piece of text, or the place of a parameter (param >= 0).
struct Piece {
    const char16_t* text;
    int length;
    int param;
};

struct Form {
    const Piece* pieces;
    int count;
};

// A key's text in one language. A plain text has one form (other); a plural text has zero, one and other and is
// chosen by the parameter at pluralParam.
struct Entry {
    Form forms[3];
    bool plural;
    int pluralParam;
};

// A fixed text without a copy: the returned string points at the table's static data.
QString plainText(const Entry& entry);

// The text with every parameter put in its place, unchanged; integers arrive already written as digits.
QString composeText(
    const Entry& entry, QStringView localeName, std::initializer_list<QString> args, qint64 pluralCount);

} // namespace detail

// An operation of a text object as a function value. The function keeps the text object alive and returns exactly
// what a direct call returns, in the language the object was made for.
template <class T, class R, class... Args>
std::function<R(Args...)> bindText(std::shared_ptr<const T> texts, R (T::*operation)(Args...) const)
{
    return [texts = std::move(texts), operation](Args... args) { return ((*texts).*operation)(args...); };
}

} // namespace tavelo::l10n
