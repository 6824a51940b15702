#pragma once

// The loaded legal documents of the current legal language, by type: each is read once (loading, then its text or
// its failure) and kept until the legal language changes, which drops them all; "pt" to "pt_BR" keeps them.
//
//   LegalDocuments documents(service, &settings, &texts);
//   documents.document(int(LegalDocumentType::eula));   // {status: "loading"|"data"|"error", markdown, error}

#include "features/legal/legal_document_service.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <memory>

namespace tavelo::l10n {
class AppLocalizationsQml;
}
namespace tavelo::shell {
class SettingsNotifier;
}

namespace tavelo::legal {

class LegalDocuments : public QObject {
    Q_OBJECT
    // Changes with every result and language change; bindings that call document() or title() read it.
    Q_PROPERTY(int revision READ revision NOTIFY changed)
    Q_PROPERTY(QString language READ language NOTIFY changed)

public:
    // `settings` gives the language setting (English without); `texts` the titles (English without).
    LegalDocuments(std::shared_ptr<const LegalDocumentService> service, shell::SettingsNotifier* settings,
        l10n::AppLocalizationsQml* texts, QObject* parent = nullptr);

    int revision() const { return _revision; }
    QString language() const { return _language; }

    // The document's state, starting its load the first time in this legal language.
    Q_INVOKABLE QVariantMap document(int type);
    Q_INVOKABLE QString title(int type) const;
    // The types in the about page's order of links: privacy, terms, EULA, GDPR, cookies, acceptable use.
    Q_INVOKABLE QVariantList linkTypes() const;

Q_SIGNALS:
    void changed();

private:
    struct Entry {
        bool done = false;
        QString markdown;
        QString error; // done and not empty: failed
    };

    void _setLanguage(const QString& language);
    QCoro::Task<void> _load(LegalDocumentType type, QString language);

    std::shared_ptr<const LegalDocumentService> _service;
    QPointer<shell::SettingsNotifier> _settings;
    QPointer<l10n::AppLocalizationsQml> _texts;
    QString _language;
    QHash<int, Entry> _entries;
    int _revision = 0;
};

} // namespace tavelo::legal
