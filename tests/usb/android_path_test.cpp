// Shell quoting (checked through a real shell), parents, names, containment and the resolution of client paths.
#include "usb/domain/android_path.h"

#include <gtest/gtest.h>

#include <QProcess>

namespace tavelo::usb {
namespace {

// Names that break naive quoting: quotes, spaces, expansions, command substitution, leading dashes.
const QStringList kHostileNames = {
    QStringLiteral("it's"),
    QStringLiteral("two  spaces "),
    QStringLiteral("$HOME and ${PATH}"),
    QStringLiteral("`id` and $(id)"),
    QStringLiteral("-rf"),
    QStringLiteral("--help"),
    QStringLiteral("\"double\" 'single' ''"),
    QStringLiteral("a;b&c|d>e<f"),
    QStringLiteral("star*?[x]"),
    QStringLiteral("back\\slash\\"),
    QStringLiteral("line\nfeed"),
    QStringLiteral("\u00e9t\u00e9 \U0001F600"),
    QString(),
};

// Runs each hostile name through a real /bin/sh, so the check rests on how the shell reads the
// quoted word and not on a second copy of the quoting rule.
TEST(AndroidPathQuote, ReachesTheShellAsTheSameText)
{
    // Nothing can be escaped between single quotes, so the quoted run is closed, the quote itself
    // is added in double quotes, and a new run is opened: '/sdcard/it' then "'" then 's' join into
    // one word.
    EXPECT_EQ(AndroidPath::shellQuote(QStringLiteral("/sdcard/it's")), QStringLiteral("'/sdcard/it'\"'\"'s'"));
    for (const QString& name : kHostileNames) {
        QProcess sh;
        sh.start(QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"), QStringLiteral("printf %s ") + AndroidPath::shellQuote(name)});
        // False also when sh could not be started. The assertion leaves the whole test, so the
        // names after a failing one are not tried.
        ASSERT_TRUE(sh.waitForFinished(10000));
        EXPECT_EQ(sh.exitCode(), 0) << name.toStdString();
        // printf %s adds no line end, so trailing spaces and the line feed inside a name must come
        // back exactly as they went in.
        EXPECT_EQ(QString::fromUtf8(sh.readAllStandardOutput()), name) << name.toStdString();
    }
}

TEST(AndroidPathParts, ParentNameAndContainment)
{
    // The root ends the climb: it is the parent of /sdcard, of itself and of a name without any
    // slash, so the result is never empty here. A trailing slash does not count as a further
    // level.
    EXPECT_EQ(AndroidPath::parentOf(QStringLiteral("/sdcard")), QStringLiteral("/"));
    EXPECT_EQ(AndroidPath::parentOf(QStringLiteral("/sdcard/DCIM/")), QStringLiteral("/sdcard"));
    EXPECT_EQ(AndroidPath::parentOf(QStringLiteral("/sdcard/DCIM/a.jpg")), QStringLiteral("/sdcard/DCIM"));
    EXPECT_EQ(AndroidPath::parentOf(QStringLiteral("/")), QStringLiteral("/"));
    EXPECT_EQ(AndroidPath::parentOf(QStringLiteral("loose")), QStringLiteral("/"));

    EXPECT_EQ(AndroidPath::nameOf(QStringLiteral("/sdcard/DCIM/")), QStringLiteral("DCIM"));
    EXPECT_EQ(AndroidPath::nameOf(QStringLiteral("/sdcard/a|b.txt")), QStringLiteral("a|b.txt"));
    EXPECT_EQ(AndroidPath::nameOf(QStringLiteral("loose")), QStringLiteral("loose"));

    EXPECT_TRUE(AndroidPath::isWithin(QStringLiteral("/sdcard/"), QStringLiteral("/sdcard")));
    EXPECT_TRUE(AndroidPath::isWithin(QStringLiteral("/sdcard"), QStringLiteral("/sdcard/DCIM")));
    // A shared beginning is not enough: /sdcard2/x starts with the same seven characters, but the
    // next one is not a slash.
    EXPECT_FALSE(AndroidPath::isWithin(QStringLiteral("/sdcard"), QStringLiteral("/sdcard2/x")));
    EXPECT_FALSE(AndroidPath::isWithin(QStringLiteral("/sdcard"), QStringLiteral("/data")));
}

// The phone's shared storage ignores letter case (and stores names decomposed): so do the keys paths compare by.
TEST(AndroidPathCase, PathsCompareAsThePhoneStorage)
{
    // Each row holds two spellings and the two answers expected. A path below the other is within
    // it without being the same entry, and photos2 is neither for Photos.
    const struct {
        QString a, b;
        bool same, within; // a and b name one entry; b is a or lies below it
    } cases[] = {
        {"/sdcard/Photos", "/sdcard/photos", true, true},
        {"/sdcard/Photos/", "/sdcard/PHOTOS", true, true},
        {"/sdcard/Photos", "/sdcard/photos/sub/a.JPG", false, true},
        {"/sdcard/Photos", "/sdcard/photos2", false, false},
        {"/sdcard/\u00c9t\u00e9", "/sdcard/e\u0301te\u0301", true, true}, // NFC capital, NFD small
        {"/sdcard/\u03a3\u039f\u03a6\u0399\u0391", "/sdcard/\u03c3\u03bf\u03c6\u03b9\u03b1", true, true},
        {"/sdcard/Stra\u00dfe", "/sdcard/STRASSE", true, true}, // full folding: sharp s and SS
        {"/sdcard/\u1e9e", "/sdcard/ss", true, true}, // capital sharp s
        {"/sdcard/\ufb01le", "/sdcard/FILE", true, true}, // the fi ligature
        {"/sdcard/a", "/sdcard/b", false, false},
        {"/", "/sdcard/x", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.a + QStringLiteral(" | ") + c.b).toStdString());
        EXPECT_EQ(AndroidPath::sameEntry(c.a, c.b), c.same);
        // Being the same entry holds in both directions, so the pair is also asked swapped.
        // Containment has a direction and is asked only with a as the outer path.
        EXPECT_EQ(AndroidPath::sameEntry(c.b, c.a), c.same);
        EXPECT_EQ(AndroidPath::isWithinIgnoringCase(c.a, c.b), c.within);
    }
}

TEST(AndroidPathResolve, StaysUnderTheStorageRoot)
{
    // An empty result means that the path is refused. Percent signs are decoded before dot
    // segments are applied: DCIM/%2E%2E/Music becomes DCIM/../Music and then /sdcard/Music, while
    // a lone %2E%2E climbs above the root and is refused. A plus sign stays a plus sign. Control
    // characters, broken escapes and invalid UTF-8 are refused, not repaired.
    const struct {
        const char* in;
        std::optional<QString> out;
    } cases[] = {
        {"", QStringLiteral("/sdcard")},
        {"/", QStringLiteral("/sdcard")},
        {"DCIM/%2E%2E/Music", QStringLiteral("/sdcard/Music")},
        {"/DCIM//x/./", QStringLiteral("/sdcard/DCIM/x")},
        {"a/b/../../c", QStringLiteral("/sdcard/c")},
        {"My%20Photos/%C3%A9t%C3%A9+1.jpg", QStringLiteral("/sdcard/My Photos/\u00e9t\u00e9+1.jpg")},
        {"it's%20%24HOME%60id%60", QStringLiteral("/sdcard/it's $HOME`id`")},
        {"../x", std::nullopt},
        {"a/../../x", std::nullopt},
        {"%2E%2E", std::nullopt},
        {"a%0Ab", std::nullopt},
        {"a%7Fb", std::nullopt},
        {"a\tb", std::nullopt},
        {"%E0%A4", std::nullopt},
        {"%C0%AF", std::nullopt}, // overlong "/"
        {"%", std::nullopt},
        {"a%2", std::nullopt},
        {"a%zz", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AndroidPath::resolve(QString::fromUtf8(c.in)), c.out) << c.in;

    // Another root (a simulated phone's folder) anchors the same way.
    const QString root = QStringLiteral("/tmp/x/sdcard");
    EXPECT_EQ(AndroidPath::resolve(QStringLiteral("a/../b"), root), QStringLiteral("/tmp/x/sdcard/b"));
    // A root given with a trailing slash yields a result without one.
    EXPECT_EQ(AndroidPath::resolve(QStringLiteral("/"), root + QLatin1Char('/')), root);
    // Refused for climbing above the root, although the joined text /tmp/x/sdcard2 would begin
    // with the root's own text.
    EXPECT_EQ(AndroidPath::resolve(QStringLiteral("../sdcard2"), root), std::nullopt);
}

} // namespace
} // namespace tavelo::usb
