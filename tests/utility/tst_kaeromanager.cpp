// Runs once per system folder fixture (TAV_AERO_SYSTEM: "nodwm", "win7" or "win10"): the
// composition functions are looked up once per process, as on the home system. Under an X server
// each case runs with and without a compositing manager on the display.

#include "kaeromanager.h"

#include <tavos/module.h>
#include <tavos/preload.h>
#include <tavos/systemlibrary.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <QtTest>

#include <xcb/xcb.h>

#include <cstdlib>

using namespace tavos;

namespace {

// The colour colorizationColourIsOpaque expects while a compositor runs and the composition
// library is present. No alpha is given, so it is 255, and comparing whole colours also checks the
// opacity.
const QColor systemColour(0x2B, 0x78, 0xC8);

// Fixtures are found from the executable's own folder, so the working directory does not matter.
// The application object has to exist before this is called.
QString binDir()
{
    return QCoreApplication::applicationDirPath();
}

// Keeps the file's name and needs an existing folder. QFile::copy does not overwrite, so copying
// the same name twice into one folder gives false.
bool copyInto(const QString &from, const QString &folder)
{
    return QFile::copy(from, folder + QLatin1Char('/') + QFileInfo(from).fileName());
}

// The zero passed to xcb_intern_atom makes the server create a name it does not know yet, so the
// blur hint can be listed before anything has used it. A failed request gives XCB_ATOM_NONE.
xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(qstrlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    // The reply is allocated by xcb and belongs to the caller; freeing a null reply does nothing.
    std::free(reply);
    return result;
}

// Lists the blur hint in the root window's _NET_SUPPORTED, as a compositor that blurs does, or
// removes the list.
bool announceBlur(bool on)
{
    // A connection of its own, separate from the toolkit's. xcb_connect returns an object even
    // when it fails, so the error is asked for separately and the failed connection is still
    // closed.
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_atom_t supported = internAtom(connection, "_NET_SUPPORTED");
    const xcb_atom_t list[]
        = {internAtom(connection, "_NET_WM_STATE"), internAtom(connection, "_KDE_NET_WM_BLUR_BEHIND_REGION")};
    // Replacing drops whatever list was there before, so repeated calls do not pile up entries.
    // The property holds 32-bit items, two of them, matching the array.
    const xcb_void_cookie_t cookie = on
        ? xcb_change_property_checked(connection, XCB_PROP_MODE_REPLACE, root, supported, XCB_ATOM_ATOM, 32, 2, list)
        : xcb_delete_property_checked(connection, root, supported);
    // Waits for the server's answer to the checked request, so the property is in place, or gone,
    // before the connection closes and the caller goes on. Null means the request succeeded.
    xcb_generic_error_t *error = xcb_request_check(connection, cookie);
    std::free(error);
    xcb_disconnect(connection);
    return !error;
}

} // namespace

// Cases run in the order they are declared and share one process, one composition lookup and one
// compositor process. lookupIsNotRetried comes last because it adds libraries to the system folder
// and leaves them there. Cases that depend on composition set the compositor themselves instead of
// relying on what the case before left running.
class TestKAeroManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void windowsVersionFollowsKernelRecord_data();
    void windowsVersionFollowsKernelRecord();
    void compositionFollowsCompositor_data();
    void compositionFollowsCompositor();
    void blurBehindWindow_data();
    void blurBehindWindow();
    void extendFrameSetsOrClearsAttributes_data();
    void extendFrameSetsOrClearsAttributes();
    void colorizationColourIsOpaque_data();
    void colorizationColourIsOpaque();
    void surfaceAndWindowProcedureReportNothing();
    void answeringSystemIsPassedOn();
    void lookupIsNotRetried();

private:
    void compositorRows(bool blurringRow = false);
    bool setCompositor(bool on, bool blurring = false);
    bool compositorUp();
    bool hasDwm() const { return system != QLatin1String("nodwm"); }
    bool blurSystem() const { return system == QLatin1String("win10"); }
    QString blurHint(QWidget *widget);

    QString system;
    QTemporaryDir scratch;
    // The system folder the helper is normally pointed at. windowsVersionFollowsKernelRecord swaps
    // it for a moment and uses this value to put it back.
    QString folder;
    // Stays running from one row to the next until a row asks for no compositor; setCompositor()
    // starts and stops it.
    QProcess compositor;
    // The display's own answer, asked of the stand-in library directly.
    HRESULT (*probe)(BOOL *) = nullptr;
};

// Builds the system folder for the chosen fixture, then starts the lookup. The order matters: the
// files must be in the folder and the seam must point at it before preload(), because the one
// lookup takes what it finds then. Without the environment variable the fixture is "win10".
void TestKAeroManager::initTestCase()
{
    system = qEnvironmentVariable("TAV_AERO_SYSTEM", QStringLiteral("win10"));
    QVERIFY(scratch.isValid());
    folder = scratch.path() + QStringLiteral("/system");
    QVERIFY(QDir().mkpath(folder));
    const QString systemDir = binDir() + QStringLiteral("/system");
    if (system == QLatin1String("win10")) {
        // The complete folder is used in place, without copies; the empty one in the scratch
        // directory stays unused.
        folder = systemDir;
    } else if (system == QLatin1String("win7")) {
        // Only the kernel library differs from the "win10" set. Composition therefore works as
        // there, and a refused blur comes from the version alone.
        QVERIFY(copyInto(binDir() + QStringLiteral("/fixtures/kernel32-6.1/kernel32.dll"), folder));
        QVERIFY(copyInto(systemDir + QStringLiteral("/dwmapi.dll"), folder));
        QVERIFY(copyInto(systemDir + QStringLiteral("/user32.dll"), folder));
    } else if (system == QLatin1String("answering")) {
        QVERIFY(copyInto(systemDir + QStringLiteral("/kernel32.dll"), folder));
        QVERIFY(copyInto(binDir() + QStringLiteral("/fixtures/answering/dwmapi.dll"), folder));
        QVERIFY(copyInto(binDir() + QStringLiteral("/fixtures/answering/user32.dll"), folder));
    } else {
        // Makes a mistyped fixture name fail here instead of running as a system without the
        // composition library. The kernel library is still copied, so only composition is absent.
        QCOMPARE(system, QStringLiteral("nodwm"));
        QVERIFY(copyInto(systemDir + QStringLiteral("/kernel32.dll"), folder));
    }
    tavos::setSystemDirectorySeam(folder);
    // As the application object begins it. The lookup reads the system folder on its own thread,
    // and the rows below point that folder elsewhere for a moment: a lookup caught in one of them
    // would find no composition library and never look again, so it is waited for here.
    KAeroManager::preload();
    tavos::awaitPreloads();

    // Loaded by full path from the complete folder and not from the fixture's, so the display's
    // state can be asked even when the helper itself has no composition library.
    void *library = tavos::loadLibrary(systemDir + QStringLiteral("/dwmapi.dll"));
    QVERIFY(library);
    probe = reinterpret_cast<HRESULT (*)(BOOL *)>(tavos::resolveSymbol(library, "DwmIsCompositionEnabled"));
    QVERIFY(probe);
    // The rows without a compositor need a display that starts without one: setCompositor(false)
    // can stop only the process it started itself, and would time out on another.
    QVERIFY(!compositorUp());
}

void TestKAeroManager::cleanupTestCase()
{
    // Also removes the blur list from the root window. That property lives in the display server
    // and would otherwise outlast this process.
    setCompositor(false);
}

bool TestKAeroManager::compositorUp()
{
    BOOL on = FALSE;
    // A failing call counts as no compositor.
    return succeeded(probe(&on)) && on;
}

// Brings the display to the wanted state and returns only when the probe agrees, or false after a
// failure or five seconds. Callers wrap it in QVERIFY so that no row is judged in the wrong state.
bool TestKAeroManager::setCompositor(bool on, bool blurring)
{
    // The blur list is settled before the compositor is started or stopped, so it is already right
    // once the wait below ends. With on false it is removed, whatever blurring says. Other
    // platforms have no root window to write to.
    if (QGuiApplication::platformName() == QLatin1String("xcb") && !announceBlur(on && blurring))
        return false;
    if (!on) {
        if (compositor.state() != QProcess::NotRunning) {
            compositor.terminate();
            compositor.waitForFinished(5000);
        }
        // The probe decides, not the end of the process. Where no compositor was ever started this
        // succeeds at once.
        return QTest::qWaitFor([this] { return !compositorUp(); }, 5000);
    }
    // A running compositor is kept. Going from the plain compositor row to the blurring one
    // changes nothing but the root window's list.
    if (compositor.state() == QProcess::NotRunning) {
        compositor.start(QStringLiteral("xcompmgr"), {});
        if (!compositor.waitForStarted(5000))
            return false;
    }
    // A started process is not yet composing, so the probe is polled, with events handled in
    // between.
    return QTest::qWaitFor([this] { return compositorUp(); }, 5000);
}

// Adds the columns and rows shared by the compositor cases. The row without a compositor is there
// on every platform; the others need an X server and xcompmgr in the search path, so elsewhere
// each case runs once.
void TestKAeroManager::compositorRows(bool blurringRow)
{
    QTest::addColumn<bool>("withCompositor");
    QTest::addColumn<bool>("blurring");
    QTest::newRow("without compositor") << false << false;
    if (QGuiApplication::platformName() != QLatin1String("xcb")
        || QStandardPaths::findExecutable(QStringLiteral("xcompmgr")).isEmpty())
        return;
    // xcompmgr composes but cannot blur, and says nothing of blur in _NET_SUPPORTED.
    QTest::newRow("with compositor") << true << false;
    if (blurringRow)
        QTest::newRow("with blurring compositor") << true << true;
}

// Asks the display server through a separate process, so it sees what really reached the window
// and not what the toolkit remembers. The text is empty when xprop does not finish within five
// seconds.
QString TestKAeroManager::blurHint(QWidget *widget)
{
    QProcess xprop;
    xprop.start(
        QStringLiteral("xprop"),
        {QStringLiteral("-id"), QString::number(widget->winId()), QStringLiteral("_KDE_NET_WM_BLUR_BEHIND_REGION")});
    if (!xprop.waitForFinished(5000))
        return {};
    return QString::fromLocal8Bit(xprop.readAllStandardOutput()).trimmed();
}

// An empty kernel means no file at all, "text" a file that is no library, and anything else a path
// below the executable's folder. A flag of -1 is the value the test starts with, so those rows
// also demand that a failed IsWin10() leaves its argument alone. Windows 7 reads successfully,
// with flag 0, but still has no version name and no blur.
void TestKAeroManager::windowsVersionFollowsKernelRecord_data()
{
    QTest::addColumn<QString>("kernel");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("flag");
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("blur");
    // The toolkit reports no Windows version on this system, so a failed read gives WV_None.
    QTest::newRow("no kernel library") << QString() << int(E_FAIL) << -1 << int(KAeroManager::WV_None) << false;
    QTest::newRow("no version record") << QStringLiteral("text") << int(E_FAIL) << -1 << int(KAeroManager::WV_None)
                                       << false;
    QTest::newRow("windows 7") << QStringLiteral("/fixtures/kernel32-6.1/kernel32.dll") << int(S_OK) << 0
                               << int(KAeroManager::WV_None) << false;
    QTest::newRow("windows 10") << QStringLiteral("/system/kernel32.dll") << int(S_OK) << 1
                                << int(KAeroManager::WV_WINDOWS10) << true;
}

void TestKAeroManager::windowsVersionFollowsKernelRecord()
{
    QFETCH(QString, kernel);
    QFETCH(int, result);
    QFETCH(int, flag);
    QFETCH(int, version);
    QFETCH(bool, blur);

    QTemporaryDir other;
    QVERIFY(other.isValid());
    if (kernel == QLatin1String("text")) {
        QFile file(other.path() + QStringLiteral("/kernel32.dll"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file is closed, and so written out, when the block ends, which is before the helper
        // looks at it.
        file.write("not a library");
    } else if (!kernel.isEmpty()) {
        QVERIFY(QFile::copy(binDir() + kernel, other.path() + QStringLiteral("/kernel32.dll")));
    }
    // The rows expect different answers within one process, so the version has to be read at each
    // call, unlike the composition lookup. All three answers are collected before any is compared:
    // a failing QCOMPARE leaves the function at once, and the seam would then still point at a
    // folder that is about to be deleted.
    tavos::setSystemDirectorySeam(other.path());
    int out = -1;
    const HRESULT answer = KAeroManager::IsWin10(out);
    const KAeroManager::WinVersion reported = KAeroManager::windowsVersion();
    const bool supported = KAeroManager::isSupportBlurWindow();
    tavos::setSystemDirectorySeam(folder);

    QCOMPARE(int(answer), result);
    QCOMPARE(out, flag);
    QCOMPARE(int(reported), version);
    QCOMPARE(supported, blur);
}

void TestKAeroManager::compositionFollowsCompositor_data()
{
    compositorRows();
}

void TestKAeroManager::compositionFollowsCompositor()
{
    QFETCH(bool, withCompositor);
    QVERIFY(setCompositor(withCompositor));
    // With a compositor "win7" and "win10" expect true, while "nodwm" expects false in every row.
    QCOMPARE(KAeroManager::isCompositionEnabled(), withCompositor && hasDwm());
}

void TestKAeroManager::blurBehindWindow_data()
{
    compositorRows(true);
}

void TestKAeroManager::blurBehindWindow()
{
    QFETCH(bool, withCompositor);
    QFETCH(bool, blurring);
    QVERIFY(setCompositor(withCompositor, blurring));
    // Composition alone is not enough: blur is refused unless the compositor announces it.
    QCOMPARE(KAeroManager::isCompositionEnabled(), withCompositor && hasDwm());
    // All three are needed. On "win10" the plain compositor row expects false and the blurring row
    // true; on "win7" the blurring row expects false although composition is enabled.
    const bool expected = withCompositor && blurring && blurSystem();

    QWidget window;
    window.setWindowFlags(Qt::FramelessWindowHint);
    window.resize(200, 100);
    // Asking for the id creates the native window, so the helper has a real one to work on. The
    // check that follows makes sure translucency was not already set before the helper ran.
    window.winId();
    QVERIFY(!window.testAttribute(Qt::WA_TranslucentBackground));

    QCOMPARE(KAeroManager::enableBlurBehindWindow(&window, true), expected);
    // The return value and both attributes must agree: a refusal that still made the widget
    // translucent would fail here.
    QCOMPARE(window.testAttribute(Qt::WA_TranslucentBackground), expected);
    QCOMPARE(window.testAttribute(Qt::WA_NoSystemBackground), expected);
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        QCOMPARE(blurHint(&window).contains(QLatin1String("CARDINAL")), expected);

    // Switching off has to undo both attributes and delete the hint. No platform check is needed,
    // as this branch is reached only in a row that exists under X. On "win10" the compositor
    // without blur enters neither branch; its refusal was checked above.
    if (expected) {
        QVERIFY(KAeroManager::enableBlurBehindWindow(&window, false));
        QVERIFY(!window.testAttribute(Qt::WA_TranslucentBackground));
        QVERIFY(!window.testAttribute(Qt::WA_NoSystemBackground));
        QVERIFY(blurHint(&window).contains(QLatin1String("not found")));
    } else if (!withCompositor || !blurSystem()) {
        // A refused blur leaves the widget as it was, also when it was translucent before.
        window.setAttribute(Qt::WA_TranslucentBackground);
        QVERIFY(!KAeroManager::enableBlurBehindWindow(&window, false));
        QVERIFY(window.testAttribute(Qt::WA_TranslucentBackground));
    }
    // A null widget is refused in every row, also where blur works.
    QVERIFY(!KAeroManager::enableBlurBehindWindow(nullptr, true));
}

void TestKAeroManager::extendFrameSetsOrClearsAttributes_data()
{
    compositorRows();
}

void TestKAeroManager::extendFrameSetsOrClearsAttributes()
{
    QFETCH(bool, withCompositor);
    QVERIFY(setCompositor(withCompositor));
    const bool expected = withCompositor && hasDwm();

    QWidget window;
    window.setWindowFlags(Qt::FramelessWindowHint);
    window.resize(200, 100);
    // Both attributes start as the opposite of what is expected, so every row has to change them.
    // Success sets them and refusal clears them, unlike a refused blur, which leaves the widget
    // alone.
    window.setAttribute(Qt::WA_TranslucentBackground, !expected);
    window.setAttribute(Qt::WA_NoSystemBackground, !expected);
    window.winId();

    QCOMPARE(KAeroManager::extendFrameIntoClientArea(&window, QMargins(-1, -1, -1, -1)), expected);
    QCOMPARE(window.testAttribute(Qt::WA_TranslucentBackground), expected);
    QCOMPARE(window.testAttribute(Qt::WA_NoSystemBackground), expected);
    // The overload for a native handle gives the same answer for the same window.
    QCOMPARE(KAeroManager::extendFrameIntoClientArea(reinterpret_cast<HWND>(window.winId()), 0, 0, 0, 0), expected);
    // The casts choose the overload; a bare nullptr would fit both the handle and the widget.
    QVERIFY(!KAeroManager::extendFrameIntoClientArea(static_cast<HWND>(nullptr), 0, 0, 0, 0));
    QVERIFY(!KAeroManager::extendFrameIntoClientArea(static_cast<QWidget *>(nullptr), 0, 0, 0, 0));
}

void TestKAeroManager::colorizationColourIsOpaque_data()
{
    compositorRows();
}

void TestKAeroManager::colorizationColourIsOpaque()
{
    QFETCH(bool, withCompositor);
    QVERIFY(setCompositor(withCompositor));
    // Gives the fallback a colour that cannot be mistaken for the system's. Without composition
    // the helper must answer with this window colour, so it has to be set before the question.
    QPalette palette = QGuiApplication::palette();
    palette.setColor(QPalette::Window, QColor(10, 20, 30));
    QGuiApplication::setPalette(palette);

    const QColor colour = KAeroManager::colorizatinColor();
    // The system's colour is translucent; the helper reports its RGB value at full opacity.
    QCOMPARE(colour, withCompositor && hasDwm() ? systemColour : QColor(10, 20, 30));
    QCOMPARE(colour.alpha(), 255);
}

void TestKAeroManager::surfaceAndWindowProcedureReportNothing()
{
    // With composition on, the empty answers below cannot be put down to a missing compositor.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        QVERIFY(setCompositor(true));
    QWidget window;
    window.resize(200, 100);
    const HWND native = reinterpret_cast<HWND>(window.winId());
    // Frameless windows have no caption buttons and the compositor shares no surface.
    QVERIFY(KAeroManager::getWindowSystemButtonRect(&window).isNull());
    QVERIFY(KAeroManager::getWindowSystemButtonRect(nullptr).isNull());
    QVERIFY(!KAeroManager::getSharedSurfaceHandle(native));
    QVERIFY(!KAeroManager::getSharedSurfaceHandle(nullptr));
    LRESULT result = 7;
    QVERIFY(!KAeroManager::DwmDefWindowProc(native, 0x0084, 0, 0, &result));
}

void TestKAeroManager::answeringSystemIsPassedOn()
{
    // Right and bottom lie just outside the button area, so the helper has to turn them into a
    // size: 110 - 10 = 100 wide and 36 - 4 = 32 high.
    if (system != QLatin1String("answering"))
        QSKIP("only the answering system reports caption buttons, a surface and a handled message");
    QWidget window;
    window.resize(200, 100);
    const HWND native = reinterpret_cast<HWND>(window.winId());
    // The system's bounds are left 10, top 4, right 110, bottom 36.
    QCOMPARE(KAeroManager::getWindowSystemButtonRect(&window), QRect(10, 4, 100, 32));
    QVERIFY(KAeroManager::getWindowSystemButtonRect(nullptr).isNull());
    QCOMPARE(KAeroManager::getSharedSurfaceHandle(native), reinterpret_cast<void *>(std::uintptr_t(0x5eed)));
    QVERIFY(!KAeroManager::getSharedSurfaceHandle(nullptr));
    // Starts at a value other than the expected one, so the result can only have come through the
    // pointer.
    LRESULT result = 0;
    QVERIFY(KAeroManager::DwmDefWindowProc(native, 0x0084, 0, 0, &result));
    QCOMPARE(result, LRESULT(0x0085));
}

void TestKAeroManager::lookupIsNotRetried()
{
    if (hasDwm())
        QSKIP("only a system without the composition library has a failed lookup");
    // The lookup already failed during initTestCase(), where preload() ran with no composition
    // library in the folder.
    QVERIFY(!KAeroManager::isCompositionEnabled());
    // The library turns up later: the process keeps its first answer.
    QVERIFY(copyInto(binDir() + QStringLiteral("/system/dwmapi.dll"), folder));
    QVERIFY(copyInto(binDir() + QStringLiteral("/system/user32.dll"), folder));
    // With the libraries in place and a compositor running, a second lookup would now succeed and
    // report true. Only the remembered failure keeps the answers below at false.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        QVERIFY(setCompositor(true));
    QVERIFY(!KAeroManager::isCompositionEnabled());
    QWidget window;
    window.resize(200, 100);
    window.winId();
    QVERIFY(!KAeroManager::extendFrameIntoClientArea(&window, 0, 0, 0, 0));
    QVERIFY(!KAeroManager::enableBlurBehindWindow(&window, true));
}

QTEST_MAIN(TestKAeroManager)
#include "tst_kaeromanager.moc"
