// The legal documents: the legal language of a setting, loading with the English fallback (and what is not a
// fallback), one read per type and language, and the Markdown viewer's styling.
#include "features/legal/legal_document_service.h"
#include "features/legal/legal_documents.h"
#include "features/legal/markdown_viewer.h"

#include "app_localizations.h"
#include "features/app_settings/app_settings.h"
#include "memory_preference_store.h"
#include "run_task.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextTable>

namespace tavelo::legal {
namespace {

TEST(LegalLanguageTest, SettingToLegalLanguage)
{
    // The region is dropped and case is ignored, so "EN-us" gives "en". A language outside the
    // legal ones, such as "it", and an empty setting both end at "en".
    const std::pair<const char*, const char*> cases[] = {{"pt_BR", "pt"}, {"EN-us", "en"}, {"fr-CA", "fr"},
        {"it", "en"}, {"zh", "en"}, {"", "en"}, {"de", "de"}, {"NL", "nl"}};
    for (const auto& [setting, legal] : cases)
        EXPECT_EQ(resolveLegalLanguage(QString::fromUtf8(setting)), legal) << setting;
}

TEST(LegalLanguageTest, TypesTitlesAndPaths)
{
    const auto texts = l10n::lookupAppLocalizations(QStringLiteral("en"));
    // Both lists fill in the order of kLegalDocumentTypes, so the comparisons below pin that order
    // too: moving an entry fails the test even if its title is right.
    QStringList titles, paths;
    for (LegalDocumentType type : kLegalDocumentTypes) {
        titles << titleOf(type, *texts);
        paths << assetPath(type);
    }
    EXPECT_EQ(titles,
        (QStringList{"Terms of Service", "Privacy Policy", "End User License Agreement", "GDPR Policy", "Cookie Policy",
            "Acceptable Use Policy"}));
    // Without a language argument the path is the English one.
    EXPECT_EQ(paths.first(), "assets/legal/en/terms_of_service.md");
    EXPECT_EQ(assetPath(LegalDocumentType::eula, QStringLiteral("de")), "assets/legal/de/eula.md");
}

// An asset root in a temporary folder; files are written by language and name.
class LegalLoadTest : public ::testing::Test {
protected:
    // Creates the language folder when needed and replaces a file already there. A failed
    // ASSERT_TRUE leaves only this helper, so the calling test runs on with the failure recorded.
    void write(const QString& language, const QString& file, const QByteArray& bytes)
    {
        QDir().mkpath(root.filePath("assets/legal/" + language));
        QFile f(root.filePath("assets/legal/" + language + "/" + file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Runs the service's task to its end and turns a LegalDocumentError into the text "<error>",
    // so success and failure can be compared the same way. Other exceptions pass through and fail
    // the test. `error` is written only on failure and keeps its old text after a successful load.
    QString load(LegalDocumentType type, const QString& language, QString* error = nullptr)
    {
        try {
            return test::runTask(service.load(type, language)).markdown;
        } catch (const LegalDocumentError& e) {
            if (error)
                *error = QString::fromUtf8(e.what());
            return QStringLiteral("<error>");
        }
    }

    // Declared before the service, which takes its path on construction; the folder is also
    // removed only after the service is gone.
    QTemporaryDir root;
    LegalDocumentService service{root.path()};
};

TEST_F(LegalLoadTest, MissingTranslationReadsEnglishOtherFailuresDoNot)
{
    write("en", "privacy_policy.md", "# Privacy\n");
    write("de", "privacy_policy.md", "# Datenschutz\n");
    // The byte 0xff cannot occur in UTF-8, so decoding must fail. A good English file exists for
    // the same type, so an unwanted fallback would show up as "# Privacy\n" instead of "<error>".
    write("fr", "privacy_policy.md", "\xff\xfe bad");
    write("en", "eula.md", "# EULA\n");
    // The path exists but cannot be read as a file, which sets this case apart from a missing
    // translation. The English cookie policy is there to reveal a wrong fallback.
    QDir().mkpath(root.filePath("assets/legal/es/cookie_policy.md")); // a folder where the file should be
    write("en", "cookie_policy.md", "# Cookies\n");

    EXPECT_EQ(load(LegalDocumentType::privacyPolicy, "de"), "# Datenschutz\n");
    EXPECT_EQ(load(LegalDocumentType::privacyPolicy, "nl"), "# Privacy\n"); // no Dutch file: English
    EXPECT_EQ(load(LegalDocumentType::eula, "pt"), "# EULA\n");

    QString error;
    EXPECT_EQ(load(LegalDocumentType::privacyPolicy, "fr", &error), "<error>"); // not UTF-8: no fallback
    EXPECT_TRUE(error.contains("UTF-8")) << error.toStdString();
    EXPECT_EQ(load(LegalDocumentType::cookiePolicy, "es", &error), "<error>"); // unreadable: no fallback
    EXPECT_EQ(load(LegalDocumentType::termsOfService, "en", &error), "<error>"); // English missing
    EXPECT_TRUE(error.contains("assets/legal/en/terms_of_service.md")) << error.toStdString();
    // Missing in both: the English read's failure.
    EXPECT_EQ(load(LegalDocumentType::termsOfService, "de", &error), "<error>");
    EXPECT_TRUE(error.contains("assets/legal/en/terms_of_service.md")) << error.toStdString();
}

TEST_F(LegalLoadTest, EachDocumentIsReadOncePerLegalLanguage)
{
    write("en", "eula.md", "# EULA\n");
    write("pt", "eula.md", "# Contrato\n");
    auto prefs = std::make_shared<test::MemoryPreferenceStore>();
    // Stored before settings.load(), so the notifier already has "pt" when the documents are first
    // asked for.
    prefs->setString(shell::settings_keys::language, QStringLiteral("pt"));
    shell::SettingsNotifier settings(prefs, QStringLiteral("host"));
    settings.load();
    // The documents receive a plain pointer to the settings, so `settings` is declared first and
    // destroyed last.
    LegalDocuments documents(std::make_shared<LegalDocumentService>(root.path()), &settings, nullptr);
    const int eula = int(LegalDocumentType::eula);

    // The first request for a type only starts the read and answers "loading" at once. Asking
    // again, as the wait below does, reports on that same read until it has a result.
    EXPECT_EQ(documents.document(eula).value("status"), "loading");
    ASSERT_TRUE(test::pumpUntil([&] { return documents.document(eula).value("status") != "loading"; }));
    EXPECT_EQ(documents.document(eula).value("markdown"), "# Contrato\n");

    // The file gone: a second opening still shows it, and so does "pt_BR" (the same legal language).
    QFile::remove(root.filePath("assets/legal/pt/eula.md"));
    // "pt_BR" resolves to "pt", so the kept result is used. A second read would find no Portuguese
    // file and give "# EULA\n", so the expected "# Contrato\n" proves that nothing was read again.
    settings.setLanguage(QStringLiteral("pt_BR"));
    EXPECT_EQ(documents.document(eula).value("markdown"), "# Contrato\n");

    // Another legal language reads again (here the English fallback).
    settings.setLanguage(QStringLiteral("de"));
    // There is no German file, but "de" is still a legal language of its own: it goes through
    // "loading" and does not borrow the Portuguese result.
    EXPECT_EQ(documents.document(eula).value("status"), "loading");
    ASSERT_TRUE(test::pumpUntil([&] { return documents.document(eula).value("status") != "loading"; }));
    EXPECT_EQ(documents.document(eula).value("markdown"), "# EULA\n");

    // A failure stays too, until the language changes.
    const int terms = int(LegalDocumentType::termsOfService);
    // Called only to start the read; the result is taken once the wait is over.
    documents.document(terms);
    ASSERT_TRUE(test::pumpUntil([&] { return documents.document(terms).value("status") != "loading"; }));
    EXPECT_EQ(documents.document(terms).value("status"), "error");
    // From here on a new read would succeed, so a status that is still "error" shows that the
    // failure was kept and not retried.
    write("en", "terms_of_service.md", "# Terms\n");
    EXPECT_EQ(documents.document(terms).value("status"), "error");
}

TEST(MarkdownViewerTest, LinksCodeQuotesAndTablesAreStyled)
{
    // Four different colours, so one used in the wrong role fails a comparison.
    const MarkdownColors colors{QColor("#111111"), QColor("#777777"), QColor("#cccccc"), QColor("#f4f4f4")};
    QTextDocument document;
    setStyledMarkdown(document,
        "Read [the terms](https://example.org/terms) and `code`.\n\n"
        "> quoted words\n\n"
        "```\nblock code\n```\n\n"
        "| a | b |\n|---|---|\n| 1 | 2 |\n\n"
        "<b>raw</b>\n",
        colors);

    // The checks inside the loop run only when a matching piece of text turns up. These flags,
    // asserted after the loop, keep the test from passing when nothing matched.
    bool sawLink = false, sawInlineCode = false, sawCodeBlock = false, rawHtmlAsText = false;
    // Walking from block to block covers the whole document, including the blocks inside table
    // cells.
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        // Had the HTML been interpreted, the tags would be gone and the block would read just
        // "raw".
        if (b.text().contains("<b>raw</b>"))
            rawHtmlAsText = true;
        // A fragment is a run of text with a single character format, so the link and the inline
        // code each come up apart from the plain words around them.
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.anchorHref() == "https://example.org/terms") {
                sawLink = true;
                EXPECT_EQ(f.foreground().color(), colors.primaryText);
                EXPECT_TRUE(f.fontUnderline());
                EXPECT_EQ(f.underlineColor(), colors.secondaryText);
            }
            // The exact match keeps the fenced "block code" out of this branch.
            if (it.fragment().text() == "code") {
                sawInlineCode = true;
                EXPECT_TRUE(f.fontFixedPitch());
                EXPECT_EQ(f.background().color(), colors.card);
            }
        }
        // Fenced code gets its background from the block format, inline code from the character
        // format, so the two are checked in different places.
        if (b.text() == "block code") {
            sawCodeBlock = true;
            EXPECT_EQ(b.blockFormat().background().color(), colors.card);
        }
    }
    EXPECT_TRUE(sawLink);
    EXPECT_TRUE(sawInlineCode);
    EXPECT_TRUE(sawCodeBlock);
    EXPECT_TRUE(rawHtmlAsText);

    // The quote sits in a one-cell table with only a 2-px left border; the Markdown table's lines take the border
    // colour.
    int quoteTables = 0, dataTables = 0;
    // Only the direct children of the root frame are visited. Each must be a table; any other
    // frame stops the test at the assertion.
    for (QTextFrame* frame : document.rootFrame()->childFrames()) {
        auto* table = qobject_cast<QTextTable*>(frame);
        ASSERT_NE(table, nullptr);
        // The size tells the two kinds apart: the quote is 1 by 1, while the Markdown table has
        // two columns and two rows, its header and one data row. The dashed line makes no row.
        if (table->rows() == 1 && table->columns() == 1) {
            ++quoteTables;
            const QTextTableCellFormat cell = table->cellAt(0, 0).format().toTableCellFormat();
            EXPECT_EQ(cell.leftBorder(), 2);
            EXPECT_EQ(cell.leftBorderBrush().color(), colors.border);
            EXPECT_EQ(cell.topBorder(), 0);
            QTextCursor inside = table->cellAt(0, 0).firstCursorPosition();
            EXPECT_EQ(inside.block().text(), "quoted words");
            // The quoted paragraph must not carry a quote level any more, as the table now marks
            // it as a quote. intProperty also gives 0 when the property is absent.
            EXPECT_EQ(inside.blockFormat().intProperty(QTextFormat::BlockQuoteLevel), 0);
        } else {
            ++dataTables;
            EXPECT_EQ(table->format().borderBrush().color(), colors.border);
        }
    }
    // Exact counts catch a quote left as plain text as well as a table made twice.
    EXPECT_EQ(quoteTables, 1);
    EXPECT_EQ(dataTables, 1);
}

TEST(LegalAssetsTest, EnglishHoldsAllSixDocuments)
{
    // Reads the real documents from the source tree, so TAVELO_SOURCE_DIR has to be a string
    // literal set by the build.
    LegalDocumentService service(QStringLiteral(TAVELO_SOURCE_DIR));
    for (LegalDocumentType type : kLegalDocumentTypes) {
        // English has no further language to fall back to, so a missing file throws here and fails
        // the test.
        const LegalDocument document = test::runTask(service.load(type, QStringLiteral("en")));
        EXPECT_TRUE(document.markdown.startsWith("# ")) << assetFileOf(type).toStdString();
    }
}

} // namespace
} // namespace tavelo::legal
