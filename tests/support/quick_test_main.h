#pragma once

// The main() of the Qt Quick Test programs of the App's views: the controls wear the kit's style, and each test file
// gets a fresh fixture (made once its engine exists, handed to QML as `fixture` with `artifactDir`, see
// app_qml_engine.h) that lives until the next file's engine or the end of the run. A program keeps its own
// Q_IMPORT_QML_PLUGIN lines and its fixture class, then:
//   int main(int argc, char** argv) { return tavelo::test::runQuickTests<Fixture>(argc, argv, "about_qml"); }

#include <QObject>

#include <functional>
#include <memory>

class QQmlEngine;

namespace tavelo::test {

// The setup object that Qt Quick Test calls at its stages.
class QuickTestSetup : public QObject {
    Q_OBJECT
public:
    using MakeFixture = std::function<std::unique_ptr<QObject>()>;
    explicit QuickTestSetup(MakeFixture makeFixture);
    ~QuickTestSetup() override;

public Q_SLOTS:
    void applicationAvailable();
    void qmlEngineAvailable(QQmlEngine* engine);
    void cleanupTestCase();

private:
    MakeFixture _makeFixture;
    std::unique_ptr<QObject> _fixture;
};

// Runs the Quick Tests (the files given with -input) with the fixture `makeFixture` makes; the exit status of the run.
int runQuickTests(int argc, char** argv, const char* name, QuickTestSetup::MakeFixture makeFixture);

template <typename Fixture> int runQuickTests(int argc, char** argv, const char* name)
{
    return runQuickTests(argc, argv, name, [] { return std::make_unique<Fixture>(); });
}

} // namespace tavelo::test
