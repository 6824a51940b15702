#pragma once

// The six legal documents carried as Markdown assets, one folder per legal language with English complete:
//
//   LegalDocumentService service(appAssetPath(QString()));   // the folder that holds "assets/"
//   const LegalDocument doc = co_await service.load(LegalDocumentType::eula, resolveLegalLanguage("fr-CA"));
//
// A document missing in another language reads the English one; every other failure (an unreadable file, text that
// is not UTF-8, a missing English file) raises LegalDocumentError with its reason.

#include <qcoro/qcorotask.h>

#include <QString>

#include <array>
#include <stdexcept>

namespace tavelo::l10n {
class AppLocalizations;
}

namespace tavelo::legal {

enum class LegalDocumentType { termsOfService, privacyPolicy, eula, gdprPolicy, cookiePolicy, acceptableUse };

inline constexpr std::array<LegalDocumentType, 6> kLegalDocumentTypes{LegalDocumentType::termsOfService,
    LegalDocumentType::privacyPolicy, LegalDocumentType::eula, LegalDocumentType::gdprPolicy,
    LegalDocumentType::cookiePolicy, LegalDocumentType::acceptableUse};

// The languages that have a folder of legal documents.
inline constexpr std::array<const char*, 6> kLegalLanguages{"en", "fr", "de", "es", "nl", "pt"};

// "terms_of_service.md", ...
QString assetFileOf(LegalDocumentType type);
// "assets/legal/<language>/<asset file>"
QString assetPath(LegalDocumentType type, const QString& language = QStringLiteral("en"));
QString titleOf(LegalDocumentType type, const l10n::AppLocalizations& texts);

// The language setting lower-cased and cut at its first "_" or "-", when that is a legal language; else "en".
QString resolveLegalLanguage(const QString& languageSetting);

struct LegalDocument {
    QString markdown;
};

class LegalDocumentError : public std::runtime_error {
public:
    LegalDocumentError(const QString& message, bool missing)
        : std::runtime_error(message.toStdString())
        , _missing(missing)
    {
    }
    // The asset does not exist (as opposed to existing and failing to read or decode).
    bool missing() const { return _missing; }

private:
    bool _missing;
};

class LegalDocumentService {
public:
    // Largest document read; a bigger file is refused rather than held in memory.
    static constexpr qint64 kMaxDocumentBytes = 4 * 1024 * 1024;

    // `assetRoot` holds the folder "assets/".
    explicit LegalDocumentService(QString assetRoot);

    // Reads on the thread pool.
    QCoro::Task<LegalDocument> load(LegalDocumentType type, QString language) const;

private:
    QString _assetRoot;
};

} // namespace tavelo::legal
