/*
 * Maps a document type and language to a Markdown asset and reads it on the thread pool. The
 * reading helper returns failures as values, with a flag that tells a missing file from an
 * unreadable one. The loading coroutine uses that flag to decide whether to try English, and turns
 * a remaining failure into an exception. Language settings such as "fr-CA" are expected to be
 * reduced to a folder name before loading.
 */
#include "features/legal/legal_document_service.h"

#include "app_localizations.h"

#include <qcoro/qcorofuture.h>

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

#include <optional>
#include <variant>

namespace tavelo::legal {

namespace {

// The file's text, or the failure (its message and whether the file is missing).
struct ReadResult {
    std::optional<QString> text;
    QString error;
    bool missing = false;
};

ReadResult readAsset(const QString& root, const QString& relative)
{
    const QString path = QDir(root).filePath(relative);
    QFile file(path);
    // Checked apart from open(), since the `missing` flag set here is what allows the English
    // fallback; the failures below do not.
    if (!file.exists())
        return {std::nullopt, QStringLiteral("Unable to load asset: \"%1\".").arg(relative), true};
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt, QStringLiteral("%1: %2").arg(relative, file.errorString()), false};
    // Checked before reading, so an oversized file never reaches memory. A file of exactly the
    // limit, 4194304 bytes, is still read.
    if (file.size() > LegalDocumentService::kMaxDocumentBytes)
        return {std::nullopt, QStringLiteral("%1: the document is too large").arg(relative), false};
    const QByteArray bytes = file.readAll();
    // readAll() has no failure result of its own; without this check a broken read would pass as a
    // shorter document.
    if (file.error() != QFileDevice::NoError)
        return {std::nullopt, QStringLiteral("%1: %2").arg(relative, file.errorString()), false};
    // Stateless, because the whole file is decoded in one call: a character cut off at the end
    // counts as an error instead of being held back for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion happens on assignment to the QString, so hasError() has a meaning only after
    // this line.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return {std::nullopt, QStringLiteral("%1: the document is not valid UTF-8").arg(relative), false};
    return {std::move(text), {}, false};
}

} // namespace

// There is no default case, so compilers that warn about unhandled enumerators point here when a
// type is added. A value outside the enumeration gives an empty name.
QString assetFileOf(LegalDocumentType type)
{
    switch (type) {
    case LegalDocumentType::termsOfService:
        return QStringLiteral("terms_of_service.md");
    case LegalDocumentType::privacyPolicy:
        return QStringLiteral("privacy_policy.md");
    case LegalDocumentType::eula:
        return QStringLiteral("eula.md");
    case LegalDocumentType::gdprPolicy:
        return QStringLiteral("gdpr_policy.md");
    case LegalDocumentType::cookiePolicy:
        return QStringLiteral("cookie_policy.md");
    case LegalDocumentType::acceptableUse:
        return QStringLiteral("acceptable_use.md");
    }
    return {};
}

QString assetPath(LegalDocumentType type, const QString& language)
{
    return QStringLiteral("assets/legal/%1/%2").arg(language, assetFileOf(type));
}

QString titleOf(LegalDocumentType type, const l10n::AppLocalizations& texts)
{
    switch (type) {
    case LegalDocumentType::termsOfService:
        return texts.aboutTermsOfService();
    case LegalDocumentType::privacyPolicy:
        return texts.aboutPrivacyPolicy();
    case LegalDocumentType::eula:
        return texts.aboutEula();
    case LegalDocumentType::gdprPolicy:
        return texts.aboutGdprPolicy();
    case LegalDocumentType::cookiePolicy:
        return texts.aboutCookiePolicy();
    case LegalDocumentType::acceptableUse:
        return texts.aboutAcceptableUsePolicy();
    }
    return {};
}

QString resolveLegalLanguage(const QString& languageSetting)
{
    const QString lower = languageSetting.toLower();
    // Starts at the full length, so a setting without a separator, such as "de", is kept whole.
    // "fr-CA" becomes "fr-ca", is cut at 2 and gives "fr"; "it" or an empty setting matches no
    // folder and gives "en".
    qsizetype cut = lower.size();
    for (qsizetype i = 0; i < lower.size(); ++i) {
        if (lower[i] == QLatin1Char('_') || lower[i] == QLatin1Char('-')) {
            cut = i;
            break;
        }
    }
    const QString code = lower.left(cut);
    for (const char* language : kLegalLanguages) {
        if (code == QLatin1String(language))
            return code;
    }
    return QStringLiteral("en");
}

LegalDocumentService::LegalDocumentService(QString assetRoot)
    : _assetRoot(std::move(assetRoot))
{
}

QCoro::Task<LegalDocument> LegalDocumentService::load(LegalDocumentType type, QString language) const
{
    // Root and path are copied into the pool's lambda, and nothing after the wait uses a member,
    // so the read does not depend on the service staying alive.
    const QString root = _assetRoot;
    const QString relative = assetPath(type, language);
    auto reading = QtConcurrent::run([root, relative] { return readAsset(root, relative); });
    ReadResult result = co_await std::move(reading);
    // English is excluded because the second read would repeat the same path.
    if (!result.text && result.missing && language != u"en") {
        const QString english = assetPath(type);
        auto fallback = QtConcurrent::run([root, english] { return readAsset(root, english); });
        // Overwrites the first failure, so if English fails too, the error thrown names the
        // English file: for a missing "fr" EULA, assets/legal/en/eula.md.
        result = co_await std::move(fallback);
    }
    if (!result.text)
        throw LegalDocumentError(result.error, result.missing);
    co_return LegalDocument{*result.text};
}

} // namespace tavelo::legal
