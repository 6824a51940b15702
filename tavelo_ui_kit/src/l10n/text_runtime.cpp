/*
 * Picks a language, selects a plural form and joins the pieces of a text. A locale is cut to its
 * language code before it is compared with the table codes, and that match is exact and
 * case-sensitive. For a plural text composeText asks pluralForm, which settles 0 and 1 itself and
 * leaves other counts to pluralCategory. Nothing is kept between calls except the constant
 * language list.
 */
#include "l10n/text_runtime.h"

namespace tavelo::l10n {

const QStringList& supportedLanguages()
{
    static const QStringList languages{"en", "de", "es", "fr", "nl", "pt"};
    return languages;
}

QString languageCodeOf(const QString& locale)
{
    for (qsizetype i = 0; i < locale.size(); ++i) {
        if (locale[i] == u'_' || locale[i] == u'-') {
            return locale.left(i);
        }
    }
    return locale;
}

bool isSupportedLocale(const QString& locale)
{
    const QString code = languageCodeOf(locale);
    for (const char* language : kTableLanguages) {
        if (code == QLatin1String(language)) {
            return true;
        }
    }
    return false;
}

QString resolveLanguageSetting(const QString& setting)
{
    return supportedLanguages().contains(setting) ? setting : QStringLiteral("en");
}

PluralCategory pluralCategory(QStringView localeName, qint64 n)
{
    // Zero is divisible by a million too, so it is ruled out here. 2000000 is many in Spanish,
    // French and Portuguese and other in the remaining languages.
    const bool manyMillions = n != 0 && n % 1000000 == 0;
    if (localeName == u"fr" || localeName == u"pt") {
        if (n == 0 || n == 1) {
            return PluralCategory::one;
        }
        return manyMillions ? PluralCategory::many : PluralCategory::other;
    }
    if (n == 1) {
        return PluralCategory::one;
    }
    if (localeName == u"es" && manyMillions) {
        return PluralCategory::many;
    }
    return PluralCategory::other;
}

PluralForm pluralForm(QStringView localeName, qint64 count)
{
    // Tested before the category, because French and Portuguese put 0 in category one and would
    // otherwise show the one form for it.
    if (count == 0) {
        return PluralForm::zero;
    }
    if (count == 1) {
        return PluralForm::one;
    }
    switch (pluralCategory(localeName, count)) {
    case PluralCategory::zero:
        return PluralForm::zero;
    case PluralCategory::one:
        return PluralForm::one;
    default:
        return PluralForm::other;
    }
}

UnsupportedLocaleError::UnsupportedLocaleError(const char* className, const QString& locale)
    : std::invalid_argument(QStringLiteral("%1.delegate failed to load unsupported locale \"%2\". The text tables "
                                           "exist for de, en, es, fr, nl and pt only; please report how this "
                                           "locale was reached, with steps that reproduce it.")
                                .arg(QLatin1String(className), locale)
                                .toStdString())
{
}

namespace detail {

QString plainText(const Entry& entry)
{
    // The generator gives every plain text exactly one fixed piece.
    const Piece& piece = entry.forms[static_cast<int>(PluralForm::other)].pieces[0];
    // The string borrows the table's characters, so they must outlive it; changing the string
    // makes it take its own copy first.
    return QString::fromRawData(reinterpret_cast<const QChar*>(piece.text), piece.length);
}

QString composeText(const Entry& entry, QStringView localeName, std::initializer_list<QString> args, qint64 pluralCount)
{
    const PluralForm which = entry.plural ? pluralForm(localeName, pluralCount) : PluralForm::other;
    const Form& form = entry.forms[static_cast<int>(which)];
    // A piece's param indexes this list without a bounds check, so the caller must pass a value
    // for every index the form uses.
    const QString* values = args.begin();
    // Adding up the lengths first lets one reservation hold the whole text: fixed pieces of 7 and
    // 6 characters around the value "12" reserve 15.
    qsizetype size = 0;
    for (int i = 0; i < form.count; ++i) {
        const Piece& piece = form.pieces[i];
        size += piece.param < 0 ? piece.length : values[piece.param].size();
    }
    QString text;
    text.reserve(size);
    for (int i = 0; i < form.count; ++i) {
        const Piece& piece = form.pieces[i];
        if (piece.param < 0) {
            text.append(QStringView(piece.text, piece.length));
        } else {
            text.append(values[piece.param]);
        }
    }
    return text;
}

} // namespace detail

} // namespace tavelo::l10n
