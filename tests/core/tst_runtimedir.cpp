/*
 * Checks which private folder the runtime code picks, and that named mutexes and runtime files in
 * it are refused or created as they should be. Before a test, init() points the temporary and
 * cache locations at fresh folders and unsets XDG_RUNTIME_DIR. A test then puts something in the
 * place of the usual folder, asks tavos::runtimeDir() and inspects the disk with the helpers
 * below. The expected folder changes from test to test within one process, so an answer remembered
 * for the whole process would fail here.
 */
#include "tavos/namedmutex.h"
#include "tavos/runtimedir.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The user that owns nothing of ours, as another local user would.
constexpr uid_t otherUser = 65534;

// Uses lstat, so a link is described itself and not the folder or file it points to.
struct stat statOf(const QString &path)
{
    // Zeroed because the result of lstat is not checked: a missing path reads as mode 0, which is
    // no folder.
    struct stat st
    {
    };
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

// A link to a private folder does not count, since statOf() sees the link. The mode must be
// exactly 0700 in its permission bits.
bool isPrivateFolderOfOurs(const QString &path)
{
    const struct stat st = statOf(path);
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 0777) == 0700;
}

// The mode is set again with chmod because mkdir applies the umask: under 022, a wanted 0777 would
// come out as 0755. Giving the folder to another owner comes last and needs root. Fails when the
// path already exists.
bool makeFolder(const QString &path, mode_t mode, uid_t owner)
{
    const QByteArray encoded = QFile::encodeName(path);
    return ::mkdir(encoded.constData(), mode) == 0 && ::chmod(encoded.constData(), mode) == 0
        && (owner == ::getuid() || ::chown(encoded.constData(), owner, owner) == 0);
}

// Makes an empty file, or accepts one that is already there; the folder around it must exist.
bool makeFile(const QString &path, uid_t owner)
{
    const QByteArray encoded = QFile::encodeName(path);
    const int fd = ::open(encoded.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    ::close(fd);
    return owner == ::getuid() || ::chown(encoded.constData(), owner, owner) == 0;
}

} // namespace

// The private runtime folder without XDG_RUNTIME_DIR: the usual folder in the temporary folder when
// it is this user's own, else one in the user's cache folder that every process of the user finds.
class TestRuntimeDir : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void usualFolderWhenOwn_data();
    void usualFolderWhenOwn();
    void cacheFolderWhenUsualIsNotOwn_data();
    void cacheFolderWhenUsualIsNotOwn();
    void cacheFolderStaysOnceTaken();
    void runtimeDirFolderFallsBackToo();
    void mutexRefusesFileOfAnotherUserOrLink();

private:
    QString usualPath() const { return temp->filePath(QStringLiteral("harlwick-%1").arg(::getuid())); }
    // Two levels deep, and neither is made here, so the code under test has to create the missing
    // parents too.
    QString cacheHome() const { return cache->filePath(QStringLiteral("home/.cache")); }
    QString cachePath() const { return cacheHome() + QStringLiteral("/harlwick-runtime"); }

    QScopedPointer<QTemporaryDir> temp;
    QScopedPointer<QTemporaryDir> cache;
    QByteArray savedRuntime;
};

// Runs before each data row as well as each plain test, so no row sees folders left by another.
void TestRuntimeDir::init()
{
    savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    temp.reset(new QTemporaryDir);
    cache.reset(new QTemporaryDir);
    QVERIFY(temp->isValid() && cache->isValid());
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(temp->path()));
    // The cache folder itself is made when missing.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome()));
}

void TestRuntimeDir::cleanup()
{
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
    temp.reset();
    cache.reset();
}

// The mode matters only for rows where the folder exists beforehand.
void TestRuntimeDir::usualFolderWhenOwn_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<int>("mode");
    QTest::newRow("missing") << false << 0;
    QTest::newRow("own and private") << true << 0700;
    // Made by an older start with a loose mask: nobody else put anything in it, it is closed again.
    QTest::newRow("own but open to others") << true << 0777;
}

void TestRuntimeDir::usualFolderWhenOwn()
{
    QFETCH(bool, exists);
    QFETCH(int, mode);
    if (exists) {
        QVERIFY(makeFolder(usualPath(), mode_t(mode), ::getuid()));
        // A file of our own inside must not make the folder count as foreign.
        QVERIFY(makeFile(usualPath() + QStringLiteral("/old.mutex"), ::getuid()));
    }
    QCOMPARE(tavos::runtimeDir(), usualPath());
    // For the 0777 row this shows that the folder was closed to 0700, not merely accepted.
    QVERIFY(isPrivateFolderOfOurs(usualPath()));
    // The fallback must not be created when it is not needed, as its presence alone steers later
    // calls (see cacheFolderStaysOnceTaken).
    QVERIFY(!QFileInfo::exists(cachePath()));
    // The slash becomes % and its four-digit hex code, 002f, so the name stays a single file in
    // the folder.
    QCOMPARE(tavos::runtimeObjectPath(QStringLiteral("a/b"), QStringLiteral(".sock")),
             usualPath() + QStringLiteral("/a%002fb.sock"));
}

void TestRuntimeDir::cacheFolderWhenUsualIsNotOwn_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("needsRoot");
    QTest::newRow("folder of another user") << "foreign" << true;
    QTest::newRow("own open folder holding another user's mutex") << "planted" << true;
    QTest::newRow("link to a folder of ours") << "link" << false;
    QTest::newRow("plain file") << "file" << false;
}

void TestRuntimeDir::cacheFolderWhenUsualIsNotOwn()
{
    QFETCH(QString, kind);
    QFETCH(bool, needsRoot);
    if (needsRoot && ::getuid() != 0)
        QSKIP("making files of another user needs root");
    const QString mutexName = QStringLiteral("__#_TAVDESKTOP_APP_INSTANCE_KEY_#__");
    const QString planted = usualPath() + QLatin1Char('/') + mutexName + QStringLiteral(".mutex");
    const QString elsewhere = temp->filePath(QStringLiteral("elsewhere"));
    if (kind == QLatin1String("foreign")) {
        QVERIFY(makeFolder(usualPath(), 0777, otherUser));
        QVERIFY(makeFile(planted, otherUser));
    } else if (kind == QLatin1String("planted")) {
        QVERIFY(makeFolder(usualPath(), 0777, ::getuid()));
        QVERIFY(makeFile(planted, otherUser));
    } else if (kind == QLatin1String("link")) {
        QVERIFY(makeFolder(elsewhere, 0700, ::getuid()));
        QVERIFY(QFile::link(elsewhere, usualPath()));
    } else {
        QVERIFY(makeFile(usualPath(), ::getuid()));
    }
    // Taken before the first runtimeDir() call, to compare with afterwards.
    const struct stat before = statOf(usualPath());

    QCOMPARE(tavos::runtimeDir(), cachePath());
    QVERIFY(isPrivateFolderOfOurs(cachePath()));
    // The second call meets the cache folder already made and must settle on it again.
    QCOMPARE(tavos::runtimeDir(), cachePath());
    // The single-instance mutex lives there: held once, the next creation finds it taken.
    tavos::NamedMutex first;
    QCOMPARE(first.create(mutexName), tavos::NamedMutex::Result::Created);
    QVERIFY(QFileInfo::exists(cachePath() + QLatin1Char('/') + mutexName + QStringLiteral(".mutex")));
    // The first mutex must still be in scope here; the conflict has to show even between two
    // objects of one process.
    tavos::NamedMutex second;
    QCOMPARE(second.create(mutexName), tavos::NamedMutex::Result::AlreadyExists);
    QVERIFY(tavos::NamedMutex::exists(mutexName));

    // What is not ours is left as it was; our own folder is only closed to others.
    const struct stat after = statOf(usualPath());
    QCOMPARE(after.st_uid, before.st_uid);
    // In the planted case the folder is ours, so 0777 becomes 0700 though the folder is then
    // passed over; otherwise type and mode stay the same.
    QCOMPARE(after.st_mode, kind == QLatin1String("planted") ? (S_IFDIR | 0700) : before.st_mode);
    if (kind != QLatin1String("link") && kind != QLatin1String("file"))
        QCOMPARE(statOf(planted).st_uid, otherUser);
    // Nothing may have been written through the link.
    if (kind == QLatin1String("link"))
        QVERIFY(QDir(elsewhere).isEmpty());
}

void TestRuntimeDir::cacheFolderStaysOnceTaken()
{
    QVERIFY(makeFile(usualPath(), ::getuid()));
    QCOMPARE(tavos::runtimeDir(), cachePath());
    // The usual name comes free while processes meet in the cache folder: later ones go there too.
    QVERIFY(QFile::remove(usualPath()));
    // If this went back to the usual folder, two processes could each create the same mutex in
    // different folders.
    QCOMPARE(tavos::runtimeDir(), cachePath());
    QVERIFY(!QFileInfo::exists(usualPath()));
}

// With XDG_RUNTIME_DIR set the folder has no user number in its name, yet an unusable one leads to
// the same cache folder.
void TestRuntimeDir::runtimeDirFolderFallsBackToo()
{
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QCOMPARE(tavos::runtimeDir(), runtime.filePath(QStringLiteral("harlwick")));
    // The call above made the folder; it has to go before a plain file can take its name.
    QVERIFY(QDir(runtime.filePath(QStringLiteral("harlwick"))).removeRecursively());
    QVERIFY(makeFile(runtime.filePath(QStringLiteral("harlwick")), ::getuid()));
    QCOMPARE(tavos::runtimeDir(), cachePath());
}

void TestRuntimeDir::mutexRefusesFileOfAnotherUserOrLink()
{
    const QString target = temp->filePath(QStringLiteral("target"));
    QVERIFY(makeFile(target, ::getuid()));
    // Making the link needs the folder to exist, so this relies on runtimeObjectPath() having
    // created it.
    const QString linked = tavos::runtimeObjectPath(QStringLiteral("linked"), QStringLiteral(".mutex"));
    QVERIFY(QFile::link(target, linked));
    // The target is our own file, so it is the link itself that is refused, even with O_CREAT.
    QCOMPARE(tavos::openRuntimeFile(linked, O_RDWR | O_CREAT), -1);
    QVERIFY(QFile::remove(linked));
    if (::getuid() != 0)
        return;
    const QString foreign = tavos::runtimeObjectPath(QStringLiteral("foreign"), QStringLiteral(".mutex"));
    const QString own = tavos::runtimeObjectPath(QStringLiteral("own"), QStringLiteral(".mutex"));
    QVERIFY(makeFile(foreign, otherUser));
    // Root could open this file whatever its mode, so the refusal must come from looking at the
    // owner.
    QCOMPARE(tavos::openRuntimeFile(foreign, O_RDWR | O_CREAT), -1);
    const int fd = tavos::openRuntimeFile(own, O_RDWR | O_CREAT);
    QVERIFY(fd >= 0);
    ::close(fd);
    QCOMPARE(statOf(own).st_mode & 0777, mode_t(0600));
}

// No display is needed, as only a core application object is made.
QTEST_GUILESS_MAIN(TestRuntimeDir)
#include "tst_runtimedir.moc"
