/*
 * Checks the localized texts from three sides: the lookup that turns a language code into a table,
 * the texts the table's methods compose from counts and parameters, and the property object
 * through which QML and scripts read the same texts. Most tests fetch a table with a small helper
 * and compare one call with literal text, so a change of wording in a table has to be repeated
 * here. Two tests sweep more widely: one walks the property object through its meta-object, the
 * other reads the JSON tables from the source tree. Apart from the language list and the helper
 * the tests share nothing, and each builds the objects it needs.
 */
#include "app_localizations.h"
#include "app_localizations_qml.h"

#include <QFile>
#include <QJSEngine>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaProperty>
#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace tavelo::l10n;

namespace {

// The languages that the sweeping tests loop over. A new language must be added here to be covered
// by them. The order is free, but "en" has to stay in the list because the property count is taken
// during the English pass.
const char* const kLanguages[] = {"de", "en", "es", "fr", "nl", "pt"};

std::shared_ptr<const AppLocalizations> tr(const char* language)
{
    // An unsupported code throws here. In calls such as tr("fr")->usbFileCount(0) the temporary
    // shared pointer lives until the end of the full expression, so the table outlasts the call.
    return lookupAppLocalizations(QString::fromLatin1(language));
}

} // namespace

TEST(AppLocalizationsLookup, ChoosesTheTableByLanguageCode)
{
    // localeName is the language of the table that was chosen, not the locale asked for: "pt_BR"
    // must report "pt".
    struct Case {
        const char* locale;
        const char* localeName;
        const char* navSettings;
    };
    // A region is dropped whether an underscore or a hyphen separates it, so "es-MX" and "fr_CA"
    // both reach their language's table.
    const Case cases[] = {
        {"de", "de", "Einstellungen"},
        {"en", "en", "Settings"},
        {"pt", "pt", "Configurações"},
        {"pt_BR", "pt", "Configurações"},
        {"es-MX", "es", "Ajustes"},
        {"fr_CA", "fr", "Paramètres"},
        {"nl_BE", "nl", "Instellingen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        const auto texts = lookupAppLocalizations(QString::fromLatin1(c.locale));
        EXPECT_EQ(texts->localeName(), QLatin1String(c.localeName));
        // The codes are ASCII and can be read as Latin-1, but texts such as "Configurações" are
        // UTF-8 in the source and need fromUtf8 to compare equal.
        EXPECT_EQ(texts->navSettings(), QString::fromUtf8(c.navSettings));
    }
}

TEST(AppLocalizationsLookup, UnsupportedLanguageFailsWithTheLocaleInTheMessage)
{
    // "EN" is in the list because codes are matched with their case, and "" because an empty code
    // has no default table here, unlike in resolveLanguageSetting.
    for (const char* locale : {"it", "iw", "xx", "", "EN"}) {
        SCOPED_TRACE(locale);
        EXPECT_FALSE(AppLocalizationsDelegate::isSupported(QString::fromLatin1(locale)));
        try {
            (void)lookupAppLocalizations(QString::fromLatin1(locale));
            // Reached when the lookup returns normally. An exception of another type leaves the
            // try block and fails the test by itself.
            ADD_FAILURE() << "no error";
        } catch (const UnsupportedLocaleError& e) {
            const std::string expected
                = std::string("AppLocalizations.delegate failed to load unsupported locale \"") + locale + "\".";
            // Only the beginning of the message is fixed, and more text may follow it. substr
            // clamps its length, so a message that is too short gives a failed comparison rather
            // than an exception.
            EXPECT_EQ(std::string(e.what()).substr(0, expected.size()), expected);
        }
    }
    // The delegate follows the lookup's rule for regions: "fr_CH" counts as supported because "fr"
    // is.
    EXPECT_TRUE(AppLocalizationsDelegate::isSupported("fr_CH"));
    EXPECT_EQ(AppLocalizationsDelegate::load("nl")->localeName(), "nl");
    EXPECT_FALSE(AppLocalizationsDelegate::shouldReload());
}

TEST(AppLocalizationsLookup, LanguageSettingResolvesAgainstTheSupportedList)
{
    // The list is compared in order, with English first, which is not the alphabetical order of
    // kLanguages.
    EXPECT_EQ(supportedLanguages(), QStringList({"en", "de", "es", "fr", "nl", "pt"}));
    // A setting must equal a supported code exactly, and everything else becomes English. That is
    // stricter than the lookup: "pt_BR" finds the Portuguese table there but resolves to "en"
    // here.
    const std::pair<const char*, const char*> cases[] = {
        {"de", "de"},
        {"pt", "pt"},
        {"en", "en"},
        {"xx", "en"},
        {"pt_BR", "en"},
        {"", "en"},
        {"DE", "en"},
    };
    for (const auto& [setting, language] : cases) {
        EXPECT_EQ(resolveLanguageSetting(QString::fromLatin1(setting)), QLatin1String(language)) << setting;
    }
}

TEST(AppLocalizationsPlural, CountsSelectZeroOneOrOtherInEveryLanguage)
{
    struct Case {
        const char* language;
        const char* texts[6]; // 0, 1, 2, 5, 12345, 1000000
    };
    // French uses the singular for 0 as well as 1 ("0 appareil"), where the other five use the
    // plural for 0. Counts are shown without grouping, so 12345 stays "12345".
    const Case cases[] = {
        {"en", {"0 devices", "1 device", "2 devices", "5 devices", "12345 devices", "1000000 devices"}},
        {"de", {"0 Geräte", "1 Gerät", "2 Geräte", "5 Geräte", "12345 Geräte", "1000000 Geräte"}},
        {"es",
            {"0 dispositivos", "1 dispositivo", "2 dispositivos", "5 dispositivos", "12345 dispositivos",
                "1000000 dispositivos"}},
        {"fr", {"0 appareil", "1 appareil", "2 appareils", "5 appareils", "12345 appareils", "1000000 appareils"}},
        {"nl", {"0 apparaten", "1 apparaat", "2 apparaten", "5 apparaten", "12345 apparaten", "1000000 apparaten"}},
        {"pt",
            {"0 dispositivos", "1 dispositivo", "2 dispositivos", "5 dispositivos", "12345 dispositivos",
                "1000000 dispositivos"}},
    };
    // The index ties this list to Case::texts: counts[3] is 5 and belongs to texts[3]. Adding a
    // count means changing both arrays and the loop bound of 6.
    const qint64 counts[] = {0, 1, 2, 5, 12345, 1000000};
    for (const Case& c : cases) {
        const auto texts = tr(c.language);
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(texts->commonDevicesCount(counts[i]), QString::fromUtf8(c.texts[i]))
                << c.language << " " << counts[i];
        }
    }
}

TEST(AppLocalizationsPlural, FormsOfOtherPluralTexts)
{
    EXPECT_EQ(tr("fr")->usbFileCount(0), "0 fichier");
    EXPECT_EQ(tr("fr")->usbFolderCount(0), "0 dossier");
    EXPECT_EQ(tr("fr")->usbItemCount(0), "0 élément");
    EXPECT_EQ(tr("fr")->usbItemCount(2), "2 éléments");
    // The German word is the same for one and many, so both forms have to exist even though they
    // look alike.
    EXPECT_EQ(tr("de")->usbFolderCount(5), "5 Ordner");
    EXPECT_EQ(tr("de")->usbFolderCount(1), "1 Ordner");
    EXPECT_EQ(tr("en")->openFilesTitle(1), "Send 1 item to…");
    EXPECT_EQ(tr("de")->openFilesTitle(3), "3 Elemente senden an…");
    EXPECT_EQ(tr("en")->shareLinkBody(0),
        "Anyone on this network who opens this link can download 0 items, "
        "once you allow it.");
    EXPECT_EQ(tr("en")->updateSettingsHoursAgo(1), "1 h ago");
    EXPECT_EQ(tr("nl")->updateReleasedDaysAgo(4), "4 dagen geleden uitgebracht");
    EXPECT_EQ(tr("fr")->updateSettingsDaysAgo(0), "il y a 0 jour");
    EXPECT_EQ(tr("fr")->transferBadgeInProgress(0), "0 transfert en cours");
    // Plural only in Spanish, French and Portuguese.
    EXPECT_EQ(tr("en")->sharingCount(1), "1 shared");
    EXPECT_EQ(tr("de")->sharingCount(1), "1 freigegeben");
    EXPECT_EQ(tr("nl")->sharingCount(0), "0 gedeeld");
    EXPECT_EQ(tr("fr")->sharingCount(0), "0 partagé");
    EXPECT_EQ(tr("es")->sharingCount(1), "1 compartida");
    EXPECT_EQ(tr("pt")->sharingCount(7), "7 compartilhadas");
    // The exact size: the count picks the form, the grouped digits are shown.
    const std::tuple<const char*, qint64, const char*, const char*> exact[]
        = {{"en", 1, "1", "1 byte"}, {"en", 0, "0", "0 bytes"}, {"en", 1024, "1,024", "1,024 bytes"},
            {"de", 1, "1", "1 Byte"}, {"de", 1024, "1.024", "1.024 Byte"}, {"fr", 0, "0", "0 octet"},
            {"fr", 1, "1", "1 octet"}, {"fr", 2, "2", "2 octets"}, {"es", 1, "1", "1 byte"}, {"nl", 1, "1", "1 byte"},
            {"pt", 1, "1", "1 byte"}, {"pt", 1000000, "1.000.000", "1.000.000 bytes"}};
    for (const auto& [language, count, number, text] : exact) {
        // The digits arrive already formatted, and the method does not derive them from the count:
        // 1000000 with "1.000.000" gives "1.000.000 bytes". The expected texts are ASCII, so a
        // Latin-1 view is enough; an accented one would need fromUtf8.
        EXPECT_EQ(tr(language)->usbExactBytes(count, QString::fromLatin1(number)), QLatin1String(text))
            << language << " " << count;
    }
}

TEST(AppLocalizationsPlural, CategoriesOfWholeNumbers)
{
    EXPECT_EQ(pluralCategory(u"fr", 0), PluralCategory::one);
    EXPECT_EQ(pluralCategory(u"pt", 1), PluralCategory::one);
    EXPECT_EQ(pluralCategory(u"en", 1), PluralCategory::one);
    EXPECT_EQ(pluralCategory(u"en", 0), PluralCategory::other);
    // Two million falls in the category "many" in these three languages, but pluralForm folds it
    // into "other". That is why a table needs no third form and 1000000 reads "1000000 appareils"
    // like any other plural.
    for (const char16_t* many : {u"es", u"fr", u"pt"}) {
        EXPECT_EQ(pluralCategory(many, 2000000), PluralCategory::many);
        EXPECT_EQ(pluralForm(many, 2000000), PluralForm::other);
    }
    EXPECT_EQ(pluralCategory(u"de", 1000000), PluralCategory::other);
    // The sign is not dropped before the form is chosen: -1 takes the plural form although 1 takes
    // the singular.
    EXPECT_EQ(pluralForm(u"en", -1), PluralForm::other);
}

TEST(AppLocalizationsCompose, ParametersKeepEachLanguagesOrder)
{
    struct Case {
        const char* language;
        const char* paired; // pairingSuccessSnackbar("Office-PC")
        const char* sending; // sendingFilesSnackbar(1)
        const char* incoming; // incomingAlertTransferBody("Office-PC", incomingTransferFilesInfo(2, "3.4 MB"))
        const char* unresolved; // addByAddressUnresolved("nas.local")
        const char* otherSubnet; // addByAddressOtherSubnet("10.0.0.5", "192.168.1.2")
    };
    // The place of a parameter differs by language, so texts can't be built by appending to a
    // fixed beginning: English has "Sending 1 file..." where Dutch starts with the count, "1
    // bestand versturen...".
    const Case cases[] = {
        {"en", "Paired with Office-PC", "Sending 1 file...", "Office-PC wants to send 2 files · 3.4 MB",
            "nas.local could not be found on the network",
            "10.0.0.5 is on another network than this device (192.168.1.2): a router between the two may block it."},
        {"de", "Mit Office-PC gekoppelt", "Senden von 1 Datei...", "Office-PC möchte 2 Dateien · 3.4 MB senden",
            "nas.local wurde im Netzwerk nicht gefunden",
            "10.0.0.5 liegt in einem anderen Netzwerk als dieses Gerät (192.168.1.2): Ein Router dazwischen kann es "
            "blockieren."},
        {"es", "Vinculado con Office-PC", "Enviando 1 archivo...", "Office-PC quiere enviar 2 archivos · 3.4 MB",
            "No se encontró nas.local en la red",
            "10.0.0.5 está en otra red que este dispositivo (192.168.1.2): un router entre ambos puede bloquearlo."},
        {"fr", "Appairé avec Office-PC", "Envoi de 1 fichier...", "Office-PC propose 2 fichiers · 3.4 MB",
            "nas.local est introuvable sur le réseau",
            "10.0.0.5 est sur un autre réseau que cet appareil (192.168.1.2) : un routeur entre les deux peut le "
            "bloquer."},
        {"nl", "Gekoppeld met Office-PC", "1 bestand versturen...", "Office-PC wil 2 bestanden · 3.4 MB versturen",
            "nas.local is niet gevonden op het netwerk",
            "10.0.0.5 zit op een ander netwerk dan dit apparaat (192.168.1.2): een router ertussen kan het blokkeren."},
        {"pt", "Pareado com Office-PC", "Enviando 1 arquivo...", "Office-PC quer enviar 2 arquivos · 3.4 MB",
            "nas.local não foi encontrado na rede",
            "10.0.0.5 está em outra rede que este dispositivo (192.168.1.2): um roteador entre os dois pode "
            "bloqueá-lo."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        const auto t = tr(c.language);
        EXPECT_EQ(t->pairingSuccessSnackbar("Office-PC"), QString::fromUtf8(c.paired));
        EXPECT_EQ(t->sendingFilesSnackbar(1), QString::fromUtf8(c.sending));
        // Composed in two steps from the same table: the inner call gives "2 files · 3.4 MB",
        // which the outer one inserts as a plain parameter. The size keeps its decimal point in
        // German too, since it is passed in as finished text.
        EXPECT_EQ(t->incomingAlertTransferBody("Office-PC", t->incomingTransferFilesInfo(2, "3.4 MB")),
            QString::fromUtf8(c.incoming));
        EXPECT_EQ(t->addByAddressUnresolved("nas.local"), QString::fromUtf8(c.unresolved));
        EXPECT_EQ(t->addByAddressOtherSubnet("10.0.0.5", "192.168.1.2"), QString::fromUtf8(c.otherSubnet));
    }
}

TEST(AppLocalizationsCompose, ParametersAreInsertedUnchanged)
{
    // Quotes of each language around the name; an empty name leaves the quotes.
    EXPECT_EQ(tr("en")->settingsRemoveDeviceConfirm(""),
        "Remove \"\" from paired devices? You will need to pair "
        "again.");
    EXPECT_EQ(tr("de")->settingsRemoveDeviceConfirm("Mac"),
        "„Mac“ aus den gekoppelten Geräten entfernen? Sie müssen es erneut koppeln.");
    EXPECT_EQ(tr("fr")->settingsRemoveDeviceConfirm(""),
        "Retirer «  » des appareils appairés ? Vous devrez appairer à nouveau.");
    EXPECT_EQ(tr("es")->settingsRemoveDeviceConfirm("PC"),
        "¿Eliminar \"PC\" de los dispositivos vinculados? Tendrás que vincularlo de nuevo.");
    // Quotes inside a name are neither escaped nor replaced, so the name a "b" ends up with two
    // closing quotes in a row.
    EXPECT_EQ(tr("nl")->sharingStopSharingConfirm("a \"b\""),
        "Stoppen met het delen van \"a \"b\"\"? Andere apparaten hebben dan geen toegang meer tot deze map.");
    EXPECT_EQ(tr("en")->settingsErrorLoadingDevices(""), "Error loading devices: ");
    EXPECT_EQ(tr("en")->updateSettingsUpdateTo(""), "Update to ");
    EXPECT_EQ(
        tr("en")->shareLinkFailed("Exception: port in use"), "The link could not be started: Exception: port in use");
    // Markup-looking and placeholder-looking input is text like any other.
    EXPECT_EQ(tr("en")->pairingPeerReady("<b>{name}</b>"), "<b>{name}</b> is ready.");

    const QString udev = "sudo udevadm trigger";
    EXPECT_EQ(tr("en")->usbNoPermissionDetail(udev),
        "Linux refuses to open the phone: the udev rule is missing. Run:\nsudo udevadm trigger\nthen plug the "
        "cable back in.");
    EXPECT_EQ(tr("es")->usbMountNoDriveLetter("net use X: /delete"),
        "No hay ninguna letra de unidad libre: libera una (net use X: /delete) y vuelve a intentarlo.");
    // The place is itself a localized text, so both calls must use the same language or the
    // sentence would be mixed.
    EXPECT_EQ(tr("en")->usbMountedAt(tr("en")->usbThisComputer()), "Mounted on this computer");
    EXPECT_EQ(tr("de")->usbMountedAt(tr("de")->usbThisComputer()), "Eingebunden: dieser Computer");
    EXPECT_EQ(tr("es")->usbDeleted("a.txt"), "Se eliminó \"a.txt\"");
    EXPECT_EQ(tr("nl")->usbCopying("a.txt"), "a.txt kopiëren...");
    // The kind goes after the noun in French and in front of it, joined by a hyphen, in German.
    EXPECT_EQ(tr("fr")->usbKindImage("JPEG"), "Image JPEG");
    EXPECT_EQ(tr("de")->usbKindImage("JPEG"), "JPEG-Bild");
}

TEST(AppLocalizationsCompose, NumbersAndSignsPerLanguage)
{
    const std::pair<const char*, const char*> chip[]
        = {{"en", "45%"}, {"de", "45 %"}, {"es", "45 %"}, {"fr", "45 %"}, {"nl", "45%"}, {"pt", "45%"}};
    for (const auto& [language, text] : chip) {
        EXPECT_EQ(tr(language)->transferChipPercent(45), QLatin1String(text)) << language;
    }
    EXPECT_EQ(tr("de")->updatePercentComplete("7"), "7 % abgeschlossen");
    EXPECT_EQ(tr("en")->updatePercentComplete("7"), "7% complete");
    // The space before the French colon is a no-break space, which keeps the colon from wrapping
    // onto a line of its own. An ordinary space in the table would fail here.
    EXPECT_EQ(
        tr("fr")->updateInstructionTerminal(), QString::fromUtf8("Exécutez cette commande dans un terminal\u00a0:"));
    EXPECT_EQ(tr("en")->deviceRingScanning(12345), "Scanning, 12345 s");
    // Six characters cover the sign, the space and the four digits of the year. The rest of the
    // line is left open.
    EXPECT_EQ(tr("en")->aboutCopyright(2027).left(6), "© 2027");
    const std::pair<const char*, const char*> version[]
        = {{"en", "1.2.0 (Build 42)"}, {"de", "1.2.0 (Build 42)"}, {"es", "1.2.0 (compilación 42)"},
            {"fr", "1.2.0 (build 42)"}, {"nl", "1.2.0 (build 42)"}, {"pt", "1.2.0 (build 42)"}};
    for (const auto& [language, text] : version) {
        EXPECT_EQ(tr(language)->aboutVersionValue("1.2.0", "42"), QString::fromUtf8(text)) << language;
    }
    // Takes the same two arguments as aboutVersionValue but is a separate text: English has a
    // small "build" here and a capital "Build" there.
    EXPECT_EQ(tr("en")->updateSettingsCurrentVersionValue("1.2.0", "42"), "1.2.0 (build 42)");
}

TEST(AppLocalizationsTables, KeysThatShareATextAgreeInEveryLanguage)
{
    for (const char* language : kLanguages) {
        SCOPED_TRACE(language);
        const auto t = tr(language);
        // Some pairs of keys share a text in certain languages only. The flags below name the
        // exceptions.
        const bool english = t->localeName() == "en";
        EXPECT_EQ(t->appTitle(), "Tavelo Transfer");
        EXPECT_EQ(t->pairingAccept(), t->commonAccept());
        EXPECT_EQ(t->pairingDecline(), t->commonDecline());
        EXPECT_EQ(t->deviceLocalPlatform(), t->aboutPlatform());
        EXPECT_EQ(t->deviceRingShowGrid(), t->usbGridView());
        EXPECT_EQ(t->sharingRenameTooltip(), t->commonRename());
        EXPECT_EQ(t->sharingDialogReadOnly(), t->sharingReadOnly());
        EXPECT_EQ(t->usbPhoneRoot(), t->deviceTypePhone());
        EXPECT_EQ(t->usbRetry(), t->updateRetry());
        EXPECT_EQ(t->onboardingReadyPortValue("53317", "53418"), "TCP 53317 · UDP 53418");
        EXPECT_EQ(t->settingsLanguageEnglish(), "English");
        // Comparing the equality with a flag checks both directions: the two texts must differ in
        // English and must be the same in the other five languages.
        EXPECT_EQ(t->sharingStopSharingTitle() == t->sharingStopSharing(), !english);
        const bool ownStop = t->localeName() == "de" || t->localeName() == "pt";
        EXPECT_EQ(t->shareLinkStop() == t->sharingStopSharing(), !ownStop);
        const bool ownDismiss = t->localeName() == "es" || t->localeName() == "pt";
        // Equal in German, French and Dutch, different in English, Spanish and Portuguese. A
        // translation that makes a differing pair equal fails just as one that splits an equal
        // pair.
        EXPECT_EQ(t->updateDismiss() == t->commonClose(), !english && !ownDismiss);
        EXPECT_EQ(t->settingsLanguageGerman(), english ? "German" : "Deutsch");
        // Three separate dots here, while the texts in the next loop must end in the single
        // ellipsis character. The two spellings are not interchangeable.
        EXPECT_EQ(t->updateCheckingForUpdates().right(3), "...");
        for (const QString& text : {t->updateDownloading(), t->updateDownloadingTitle(), t->updateDownloadEllipsis(),
                 t->updateChooseFolder()}) {
            EXPECT_TRUE(text.endsWith(u'…')) << text.toStdString();
        }
        for (const QString& twoLines : {t->deviceRingNoDevicesHint(), t->sharingEmptyHint(),
                 t->clipboardNoHistoryEnabledHint(), t->clipboardNoHistoryDisabledHint()}) {
            // One line break means exactly two lines.
            EXPECT_EQ(twoLines.count(u'\n'), 1) << twoLines.toStdString();
        }
        // The text must start in lower case. The check compares the first character with its own
        // lower-case form, so a digit would pass too, and the text must not be empty.
        EXPECT_EQ(t->updateSettingsJustNow().at(0), t->updateSettingsJustNow().at(0).toLower());
    }
}

TEST(AppLocalizationsTables, EveryPlainTextIsPresentAndNamesNoMacFacility)
{
    AppLocalizationsQml texts;
    const QMetaObject* meta = texts.metaObject();
    int plainKeys = 0;
    for (const char* language : kLanguages) {
        texts.setLanguage(QString::fromLatin1(language));
        // Starting at propertyOffset skips what is inherited from QObject, such as objectName,
        // which is empty and would fail the check below.
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            const QString text = property.read(&texts).toString();
            SCOPED_TRACE(std::string(language) + " " + property.name());
            EXPECT_FALSE(text.isEmpty());
            EXPECT_FALSE(text.contains("macOS") || text.contains("Finder") || text.contains("System Settings"));
            // Counted during the English pass alone, otherwise each property would be counted six
            // times. The std::string makes this a comparison of contents, not of pointers.
            plainKeys += language == std::string("en") ? 1 : 0;
        }
    }
    // A plain key added or removed changes the total of 451, and the 449 has to be adjusted with
    // it.
    EXPECT_EQ(plainKeys, 2 + 449); // language and localeName, then one property per plain key
}

// The brand word begins with a consonant: no language elides or picks an article before it as before a vowel
// ("an Tavelo", "qu'Tavelo", "d'Tavelo"). Every text of the App's and the kit's tables, plural forms included.
TEST(AppLocalizationsTables, GrammarAroundTheBrandWord)
{
    // Each entry is a language and a pattern, and an empty language applies to all. The word
    // boundary in the English pattern keeps "than Tavelo" from matching, although it contains "an
    // Tavelo".
    const std::pair<const char*, const char*> faults[] = {
        {"", "\\w['\u2019]Tavelo"}, // an elision into it, in any language ("qu'Tavelo", "d'Tavelo")
        {"en", "\\ban Tavelo"},
    };
    for (const char* table : {TAVELO_SOURCE_DIR "/tavelo_transfer/l10n", TAVELO_SOURCE_DIR "/tavelo_ui_kit/src/l10n"}) {
        for (const char* language : kLanguages) {
            QFile file(QString::fromUtf8(table) + u'/' + QLatin1String(language) + QStringLiteral(".json"));
            // The tables are read from the source tree when the test runs. Without this stop an
            // unreadable file would give an empty object and the loop below would pass without
            // checking anything.
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
            const QJsonObject texts = QJsonDocument::fromJson(file.readAll()).object();
            // Broken JSON also ends up as an empty object, so this catches parse errors as well as
            // empty tables.
            ASSERT_FALSE(texts.isEmpty()) << file.fileName().toStdString();
            for (auto it = texts.begin(); it != texts.end(); ++it) {
                QStringList forms;
                // A plural text is an object with one string per form, a plain text is a single
                // string. Both become a list so that every form goes through the same patterns.
                if (it->isObject()) {
                    for (const QJsonValue form : it->toObject())
                        forms.append(form.toString());
                } else {
                    forms.append(it->toString());
                }
                for (const auto& [where, pattern] : faults) {
                    if (*where != '\0' && std::string(where) != language)
                        continue;
                    const QRegularExpression fault(QString::fromUtf8(pattern));
                    for (const QString& text : forms)
                        EXPECT_FALSE(fault.match(text).hasMatch())
                            << language << " " << it.key().toStdString() << ": " << text.toStdString();
                }
            }
        }
    }
}

TEST(AppLocalizationsTables, PlainTextsAreNotCopied)
{
    const auto first = tr("fr");
    const auto second = tr("fr");
    // Compares the addresses of the characters, not the texts. Both strings are alive during the
    // comparison, so texts built anew on each call would have different addresses; equal ones show
    // that two lookups share the stored data. constData does not detach, which would make a copy.
    EXPECT_EQ(first->navDevices().constData(), second->navDevices().constData());
}

TEST(AppLocalizationsQmlObject, LanguageChangeReachesEveryBinding)
{
    AppLocalizationsQml texts;
    // Attached before the first change so that the counts below cover every signal.
    QSignalSpy changed(&texts, &AppLocalizationsQml::languageChanged);
    EXPECT_EQ(texts.language(), "en");
    // Reading by name takes the route of a QML binding through the meta-object, not a direct C++
    // call.
    EXPECT_EQ(texts.property("navDevices").toString(), "Devices");

    texts.setLanguage("de");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(texts.property("navDevices").toString(), "Geräte");
    QString result;
    // The method is found by name and argument types, so the count has to be passed as qint64. The
    // call returns false when nothing matches, and the result would then stay empty.
    ASSERT_TRUE(
        QMetaObject::invokeMethod(&texts, "commonDevicesCount", Q_RETURN_ARG(QString, result), Q_ARG(qint64, 3)));
    EXPECT_EQ(result, "3 Geräte");

    // Setting the current language again must not signal, or bindings would be evaluated for
    // nothing: the count stays at 1.
    texts.setLanguage("de");
    EXPECT_EQ(changed.count(), 1);
    texts.setLanguage("pt_BR"); // not a supported setting: English
    EXPECT_EQ(texts.localeName(), "en");
    EXPECT_EQ(changed.count(), 2);
}

TEST(AppLocalizationsQmlObject, BoundOperationKeepsTheLanguageItWasBoundTo)
{
    std::function<QString(const QString&)> kind;
    std::function<QString(qint64)> items;
    {
        AppLocalizationsQml texts;
        texts.setLanguage("de");
        // Binds to the table that is current now. The later switch to French gives the object
        // another table and leaves the German one as it was.
        kind = bindText(texts.texts(), &AppLocalizations::usbKindImage);
        items = bindText(texts.texts(), &AppLocalizations::usbItemCount);
        texts.setLanguage("fr");
        EXPECT_EQ(texts.texts()->usbKindImage("PNG"), "Image PNG");
    }
    // The property object has been destroyed by now, and the functions still answer in German.
    // They must therefore keep the table itself alive and not reach it through the object.
    EXPECT_EQ(kind("PNG"), "PNG-Bild");
    EXPECT_EQ(items(0), "0 Elemente");
}

TEST(AppLocalizationsQmlObject, ScriptsReadTextsAndCallOperations)
{
    AppLocalizationsQml texts;
    texts.setLanguage("fr");
    // Declared after the texts so that it is destroyed before them, while the object it wraps
    // still exists.
    QJSEngine engine;
    engine.globalObject().setProperty("L10n", engine.newQObject(&texts));
    // An object without a parent that is handed to newQObject belongs to the script engine by
    // default, and its garbage collector could delete it. This one lives on the stack, so
    // ownership has to stay with C++.
    QJSEngine::setObjectOwnership(&texts, QJSEngine::CppOwnership);
    const QJSValue result = engine.evaluate(
        "L10n.navDevices + ' / ' + L10n.commonDevicesCount(0) + ' / ' + L10n.sendFailedSnackbar('x')");
    // Script errors come back as a value and are not thrown. Calling an unknown method is caught
    // here, while an unknown property reads as "undefined" and shows up in the text comparison
    // below.
    ASSERT_FALSE(result.isError()) << result.toString().toStdString();
    EXPECT_EQ(result.toString(), "Appareils / 0 appareil / Échec de l'envoi : x");
}
