/*
 * Checks how a command line is cut into arguments, put back together and searched for switches.
 * The split, round-trip and switch tests are table-driven: QtTest runs each once per row that its
 * partner ending in _data adds, and a row holds the input and the expected result. The round trip
 * uses joinCommandLine and splitCommandLine as inverses of each other, while the parser tests give
 * KCommandLineParser a line and read the values back by key. A final test feeds random lines to
 * all three.
 */
#include "core/kcommandlineparser.h"

#include "tavos/commandline.h"

#include <QRandomGenerator>
#include <QtTest>

class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void splitsByWindowsRules_data();
    void splitsByWindowsRules();
    void quotingRoundTrips_data();
    void quotingRoundTrips();
    void parsesSwitches_data();
    void parsesSwitches();
    void failsOnEmptyTextAndKeepsOldValues();
    void survivesArbitraryInput();
};

void TestCommandLine::splitsByWindowsRules_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("program only") << "prog" << QStringList {"prog"};
    QTest::newRow("blanks separate") << "prog a  b\tc" << QStringList {"prog", "a", "b", "c"};
    QTest::newRow("quotes group") << "prog \"a b\" c" << QStringList {"prog", "a b", "c"};
    QTest::newRow("quoted program") << "\"C:\\Program Files\\x.exe\" /a"
                                    << QStringList {"C:\\Program Files\\x.exe", "/a"};
    QTest::newRow("program keeps backslashes") << "C:\\dir\\ /a" << QStringList {"C:\\dir\\", "/a"};
    QTest::newRow("escaped quote") << "p a\\\"b" << QStringList {"p", "a\"b"};
    // Two backslashes before a quote become one, and the quote keeps its grouping role, so the
    // blank between b and c does not split: the result is the single argument a\b c.
    QTest::newRow("even backslashes before quote") << "p a\\\\\"b c\"" << QStringList {"p", "a\\b c"};
    // Of the three backslashes the first two give one literal backslash and the third escapes the
    // quote. The argument is a\"b, and no quoted group is opened.
    QTest::newRow("odd backslashes before quote") << "p a\\\\\\\"b" << QStringList {"p", "a\\\"b"};
    QTest::newRow("backslashes without quote stay") << "p a\\\\b" << QStringList {"p", "a\\\\b"};
    QTest::newRow("empty quoted argument") << "p \"\" x" << QStringList {"p", "", "x"};
    // Inside a quoted group two quotes in a row stand for one literal quote, so the argument is
    // a"b and not ab.
    QTest::newRow("doubled quote inside quotes") << "p \"a\"\"b\"" << QStringList {"p", "a\"b"};
    QTest::newRow("unterminated quote") << "p \"a b" << QStringList {"p", "a b"};
    QTest::newRow("trailing blanks") << "p a   " << QStringList {"p", "a"};
    // The program name ends at the first blank, so a line that starts with one has an empty
    // program. The switch then sits at index 1, where callers expect arguments.
    QTest::newRow("leading blank gives empty program") << " /src=x" << QStringList {"", "/src=x"};
    QTest::newRow("quotes inside word") << "p /path=\"C:\\a b\\c\"" << QStringList {"p", "/path=C:\\a b\\c"};
}

void TestCommandLine::splitsByWindowsRules()
{
    QFETCH(QString, line);
    QFETCH(QStringList, arguments);
    QCOMPARE(tavos::splitCommandLine(line), arguments);
}

void TestCommandLine::quotingRoundTrips_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("plain") << QStringList {"prog", "a", "b"};
    // The empty last argument must be written as a pair of quotes, otherwise it would vanish and
    // the list would come back one element short.
    QTest::newRow("blanks and quotes") << QStringList {"/usr/bin/prog", "a b", "say \"hi\"", ""};
    // The last argument holds a blank and so needs quotes. Its final backslash has to be doubled
    // before the closing quote, or it would escape that quote on the way back.
    QTest::newRow("trailing backslashes") << QStringList {"prog", "C:\\dir\\", "x\\\\ y\\"};
    QTest::newRow("non-ASCII") << QStringList {"prog", QStringLiteral("报告 ç.docx")};
}

void TestCommandLine::quotingRoundTrips()
{
    QFETCH(QStringList, arguments);
    // Only the combined result is compared, so joinCommandLine may quote as it likes as long as
    // splitting restores the list.
    QCOMPARE(tavos::splitCommandLine(tavos::joinCommandLine(arguments)), arguments);
}

void TestCommandLine::parsesSwitches_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("slash and equals") << "/src=taskbar_shortcut"
                                      << "src"
                                      << "taskbar_shortcut";
    QTest::newRow("dash") << "-src=shortcut"
                          << "src"
                          << "shortcut";
    QTest::newRow("capital key, value keeps letters") << "/SRC=TaskBar"
                                                      << "src"
                                                      << "TaskBar";
    QTest::newRow("colon without equals") << "/src:abc"
                                          << "src"
                                          << "abc";
    // The equals sign is preferred as separator wherever it stands, so the colon becomes part of
    // the key: a:b with value c. A colon separates only when there is no equals sign, as in the
    // row before.
    QTest::newRow("equals wins over earlier colon") << "/a:b=c"
                                                    << "a:b"
                                                    << "c";
    QTest::newRow("three characters ending in equals") << "/a="
                                                       << "a="
                                                       << "";
    QTest::newRow("longer switch ending in equals") << "/src="
                                                    << "src"
                                                    << "";
    QTest::newRow("slash and one letter") << "/x"
                                          << "x"
                                          << "";
    QTest::newRow("no separator") << "/verbose"
                                  << "verbose"
                                  << "";
    QTest::newRow("quoted value with blanks") << "prog \"/path=C:\\a b\""
                                              << "path"
                                              << "C:\\a b";
    QTest::newRow("later switch wins") << "/src=one /src=two"
                                       << "src"
                                       << "two";
    // A key that was not stored reads as an empty value, which is how this row sees that an
    // argument without slash or dash was not taken as a switch.
    QTest::newRow("plain argument ignored") << "src=one"
                                            << "src"
                                            << "";
    QTest::newRow("slash alone is no switch") << "/ -"
                                              << ""
                                              << "";
    QTest::newRow("module line as host composes it") << "/src=shortcut /other"
                                                     << "src"
                                                     << "shortcut";
}

void TestCommandLine::parsesSwitches()
{
    QFETCH(QString, line);
    QFETCH(QString, key);
    QFETCH(QString, value);
    KCommandLineParser parser;
    QVERIFY(parser.parse(line));
    QCOMPARE(parser.value(key), value);
    // Lookup ignores letter case as well, so the same value must come back for src and SRC.
    QCOMPARE(parser.value(key.toUpper()), value);
}

void TestCommandLine::failsOnEmptyTextAndKeepsOldValues()
{
    KCommandLineParser parser;
    QVERIFY(parser.parse(QStringLiteral("/src=first")));
    // A failed parse is not a reset: it returns false and leaves the values of the last successful
    // one readable.
    QVERIFY(!parser.parse(QString()));
    QCOMPARE(parser.value(QStringLiteral("src")), QStringLiteral("first"));
}

void TestCommandLine::survivesArbitraryInput()
{
    // Any length and any mix of quotes, backslashes, separators and blanks.
    const QString alphabet = QStringLiteral("ab/-=:\\\" \t\x00e9\x4e2d");
    auto *random = QRandomGenerator::global();
    for (int round = 0; round < 2000; ++round) {
        QString line;
        // The upper bound is exclusive: the first 1990 rounds use 0 to 39 characters, the last ten
        // up to 19999.
        const int length = int(random->bounded(round < 1990 ? 40 : 20000));
        for (int i = 0; i < length; ++i)
            line += alphabet.at(int(random->bounded(alphabet.size())));
        KCommandLineParser parser;
        // The result is ignored because an empty line, possible here, makes parse return false.
        // The call only has to return.
        parser.parse(line);
        const QStringList arguments = tavos::splitCommandLine(line);
        QVERIFY(!arguments.isEmpty());
        // The program name is split by rules of its own, so the round trip is compared from index
        // 1 on.
        QCOMPARE(tavos::splitCommandLine(tavos::joinCommandLine(arguments)).mid(1), arguments.mid(1));
    }
}

QTEST_APPLESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
