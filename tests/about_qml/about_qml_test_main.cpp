// Runs the Quick Tests of the about page and the legal pages (tst_*.qml in this folder) against the App's registry
// over fakes (AppProviders, whose URL opener records) and legal documents from a temporary asset root: a privacy
// policy with a link, a terms file that is not UTF-8 (an error), the others missing in English (errors too).
#include "app_providers.h"
#include "features/legal/legal_documents.h"
#include "features/legal/legal_views.h"
#include "quick_test_main.h"

#include <QDir>
#include <QFile>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tavelo_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_StylePlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_AppPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_AppUpdatePlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_LegalPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_AboutPlugin)

using namespace tavelo;

namespace {

class Fixture final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList opened READ opened)
public:
    Fixture()
    {
        write("privacy_policy.md", "# Privacy\n\nRead [the terms](https://example.org/terms) first.\n");
        write("terms_of_service.md", "\xff\xfe not text");
        write("eula.md", "# EULA\n\nShort.\n");
        legal::LegalViews::install(&documents);
    }
    QStringList opened() const { return app.urlOpener.opened; }
    Q_INVOKABLE void clearOpened() { app.urlOpener.clear(); }

    test::AppProviders app;
    QTemporaryDir root;
    legal::LegalDocuments documents{
        std::make_shared<legal::LegalDocumentService>(root.path()), &app.settings, &app.texts};

private:
    void write(const QString& name, const QByteArray& bytes)
    {
        QDir().mkpath(root.filePath("assets/legal/en"));
        QFile file(root.filePath("assets/legal/en/" + name));
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }
};

} // namespace

int main(int argc, char** argv)
{
    return test::runQuickTests<Fixture>(argc, argv, "about_qml");
}

#include "about_qml_test_main.moc"
