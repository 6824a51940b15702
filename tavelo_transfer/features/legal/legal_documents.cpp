/*
 * Serves legal texts to QML bindings from a cache filled on demand. For a type not yet cached,
 * document() stores an unfinished entry and queues _load(), which reads the text through the
 * service and completes the entry. A finished load and a language change both raise the revision
 * and emit changed(), so bindings ask again.
 */
#include "features/legal/legal_documents.h"

#include "app_localizations_qml.h"
#include "features/app_settings/app_settings.h"

namespace tavelo::legal {

LegalDocuments::LegalDocuments(std::shared_ptr<const LegalDocumentService> service, shell::SettingsNotifier* settings,
    l10n::AppLocalizationsQml* texts, QObject* parent)
    : QObject(parent)
    , _service(std::move(service))
    , _settings(settings)
    , _texts(texts)
    , _language(resolveLegalLanguage(settings ? settings->state().language : QString()))
{
    if (settings)
        connect(settings, &shell::SettingsNotifier::stateChanged, this,
            [this] { _setLanguage(resolveLegalLanguage(_settings->state().language)); });
    if (texts)
        connect(texts, &l10n::AppLocalizationsQml::languageChanged, this, [this] {
            // The entries stay, since they depend on the legal language from the settings and not
            // on these texts.
            ++_revision;
            Q_EMIT changed();
        });
}

void LegalDocuments::_setLanguage(const QString& language)
{
    if (language == _language)
        return;
    _language = language;
    // Failed entries go too, so a document that could not be read is tried again when next asked
    // for.
    _entries.clear();
    ++_revision;
    Q_EMIT changed();
}

QVariantMap LegalDocuments::document(int type)
{
    if (type < 0 || type >= int(kLegalDocumentTypes.size()))
        return {{QStringLiteral("status"), QStringLiteral("error")},
            {QStringLiteral("error"), QStringLiteral("no such document")}};
    auto found = _entries.find(type);
    if (found == _entries.end()) {
        // The unfinished entry goes in before the load is queued, so further calls find it and
        // start no second load.
        found = _entries.insert(type, Entry{});
        // Started from the event loop, so the first answer is always "loading" and a reader's binding is not
        // re-entered while it is being evaluated.
        QMetaObject::invokeMethod(
            this, [this, type, language = _language] { auto loading = _load(LegalDocumentType(type), language); },
            Qt::QueuedConnection);
    }
    const Entry& e = *found;
    if (!e.done)
        return {{QStringLiteral("status"), QStringLiteral("loading")}};
    if (!e.error.isEmpty())
        return {{QStringLiteral("status"), QStringLiteral("error")}, {QStringLiteral("error"), e.error}};
    return {{QStringLiteral("status"), QStringLiteral("data")}, {QStringLiteral("markdown"), e.markdown}};
}

QCoro::Task<void> LegalDocuments::_load(LegalDocumentType type, QString language)
{
    // This object may be destroyed while the load is suspended, so after the co_await members are
    // reached only through this pointer, once it is known not to be null.
    QPointer<LegalDocuments> self(this);
    // The local copy keeps the service alive until the load ends, even if this object goes first.
    const std::shared_ptr<const LegalDocumentService> service = _service;
    Entry result{.done = true};
    try {
        auto reading = service->load(type, language);
        const LegalDocument document = co_await std::move(reading);
        result.markdown = document.markdown;
    } catch (const std::exception& e) {
        result.error = QString::fromUtf8(e.what());
        // document() takes an empty error for success, so a failure without a message needs some
        // text.
        if (result.error.isEmpty())
            result.error = QStringLiteral("unknown error");
    }
    // A result for a language no longer in force is dropped.
    if (!self || self->_language != language || !self->_entries.contains(int(type)))
        co_return;
    // The entry must still exist too: switching from "en" to "de" and back during a load leaves
    // the language equal but the entries cleared.
    self->_entries[int(type)] = result;
    ++self->_revision;
    Q_EMIT self->changed();
}

QString LegalDocuments::title(int type) const
{
    if (type < 0 || type >= int(kLegalDocumentTypes.size()))
        return {};
    const auto texts = _texts ? _texts->texts() : l10n::lookupAppLocalizations(QStringLiteral("en"));
    return titleOf(LegalDocumentType(type), *texts);
}

QVariantList LegalDocuments::linkTypes() const
{
    using T = LegalDocumentType;
    QVariantList types;
    for (T t : {T::privacyPolicy, T::termsOfService, T::eula, T::gdprPolicy, T::cookiePolicy, T::acceptableUse})
        types << int(t);
    return types;
}

} // namespace tavelo::legal
