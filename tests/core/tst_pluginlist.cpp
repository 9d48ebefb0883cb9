/*
 * Follows a signed add-on list from raw bytes to package records, and refuses it at each stage
 * where it can be damaged. The fixture builds XML elements, wraps them into a document, enciphers
 * that under the list key, appends a signature trailer of 128 hex digits and writes the file where
 * loadPluginList looks for it. The rules on names and distributions are tested on plain XML
 * instead, without file or signature. Tests share the public key seam, the settings and the list
 * file; cleanup puts all three back, so the tests do not depend on their order.
 */
#include "core/kpluginlist.h"
#include "plgfixture.h"

#include <corvane/kdes.h>
#include <corvane/kpluginssettings.h>
#include <corvane/orx.h>

#include <QDomDocument>

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <cryptopp/rsa.h>

// The signed, enciphered add-on list: signature, deciphering and parsing into package records.
class TestPluginList : public QObject
{
    Q_OBJECT

private:
    // Holds the redirected user folders for as long as the test object lives; they are deleted
    // with it.
    QTemporaryDir folders;
    // Signs with one key pair for the whole run, so the public key handed to the seam matches
    // whatever signedFile produces.
    PlgFixture fixture;

    // The list starts empty on each call, so a refused file can also be checked for having left no
    // records behind. Callers preset the flag to the opposite of what they expect.
    static QList<KPluginInfo> load(bool *loaded)
    {
        QList<KPluginInfo> plugins;
        *loaded = loadPluginList(QString(), &plugins);
        return plugins;
    }
    // The smallest list that yields a record: one entry with nothing but a name.
    static QByteArray document() { return PlgFixture::listDocument({PlgFixture::pluginElement({{"name", "one"}})}); }
    // Skips signature and deciphering and goes straight to the XML rules. Malformed XML and a list
    // refused by its rules both come back as not accepted.
    static QList<KPluginInfo> parse(const QByteArray &xml, const QString &distribNumber, bool *accepted)
    {
        QDomDocument document;
        QList<KPluginInfo> plugins;
        *accepted = document.setContent(xml) && parsePluginList(document, distribNumber, &plugins);
        return plugins;
    }

private Q_SLOTS:
    // The folders must be redirected before anything touches the settings or the list file,
    // otherwise the tests would work on the real ones of the user running them.
    void initTestCase()
    {
        QVERIFY(PlgFixture::useTemporaryUserFolders(&folders));
        setPluginListPublicKeySeam(fixture.publicKey());
    }
    // Runs after each test function and after each data row. Tests change the public key, store a
    // list key or write a list, and a leftover of any of these would alter the verdict of the next
    // test.
    void cleanup()
    {
        setPluginListPublicKeySeam(fixture.publicKey());
        KPluginsSettings().remove(QStringLiteral("addons"));
        QFile::remove(pluginListFilePath());
    }

    void listLiesInTheSuitesHomeFolder()
    {
        // The variable is read here, after initTestCase has pointed it at the temporary folder.
        const QString home = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Harlwick/tav/addons/");
        QCOMPARE(pluginListFilePath(),
                 home + QStringLiteral("list/win-i386/") + orx::info::version() + QStringLiteral("/vell/plugin.plg"));
        QCOMPARE(pluginDirPath(2), home + QStringLiteral("pool/win-i386"));
        QCOMPARE(pluginDirPath(1), QString());
    }

    void goodListParsesIntoRecords()
    {
        // The last three bytes are one non-Latin character in UTF-8, so the comparison below also
        // shows that decoded parameters are read as UTF-8.
        const QByteArray params = QByteArray("--port=1 \xe6\x90\x9c").toBase64();
        // Gives the known attributes a value so that swapped fields would show. The traps are the
        // blanks around the name and the first distribution list, the stray "*!" and blanks in the
        // encoded parameters, the placeholders in both addresses, and an attribute nobody knows.
        const QByteArray first = PlgFixture::pluginElement(
            {{"name", " tarvoseek "},
             {"version", "1.2.3"},
             {"type", "service"},
             {"mode", "m"},
             {"host", "ktavdesktop"},
             {"url", "http://example.invalid/$plugin_name$/$plugin_version$/$plugin_name$$plugin_diffversion$.7z"},
             {"url_diff", "http://example.invalid/$plugin_name$"},
             {"desc", "Local search"},
             {"expired", "2999-01-01 00:00:00"},
             {"entry", "tarvoseekclient.dll"},
             {"params", QString::fromLatin1("  " + params.left(4) + "*!" + params.mid(4) + "  ")},
             {"tag", "t"},
             {"include_dictnum", " 10;20 "},
             {"exclude_dictnum", "30"},
             {"time", "2026-01-02 03:04:05"},
             {"abandon", ""},
             {"auth", "free;commercial"},
             {"location", "pool"},
             {"download_forbidden", "0"},
             {"autorun_forbidden", "1"},
             {"hot_upgrade", "2"},
             {"check_filelist", "*.*"},
             {"p2p_predownload", "3"},
             {"predownload", "4"},
             {"flow_control", "5"},
             {"flow_control_failed_action", "6"},
             {"dynamic_url", "7"},
             {"last_url", "8"},
             {"autorun_delaysecs", "9"},
             {"size", "1024"},
             {"fallback_version", "1.0.0"},
             {"diff_update", "a"},
             {"diff_list", "b"},
             {"feature_list", "c"},
             {"depend_list", "d"},
             {"unknown", "ignored"}},
            "<content><file path=\" bin/a.dll \"/><file/><File path=\"x\"/><other path=\"y\"/>"
            "<file path=\"b.dat\"/></content><Content><file path=\"z\"/></Content><content><file "
            "path=\"c\"/></content>");
        const QByteArray second = PlgFixture::pluginElement({{"name", "only"}});
        // After trimming no name is left, so the entry is dropped although it has a version.
        const QByteArray blank = PlgFixture::pluginElement({{"name", "  "}, {"version", "1"}});
        // The blank entry, the comment and the foreign element stand between the two good entries;
        // none of them may end the reading or leave an empty record.
        QVERIFY(fixture.writeSignedList(
            PlgFixture::listDocument({first, blank, "<!-- note -->", "<other name=\"x\"/>", second})));

        bool loaded = false;
        const QList<KPluginInfo> plugins = load(&loaded);
        QVERIFY(loaded);
        // A wrong count ends the test here, before at(0) and at(1) could reach past the end.
        QCOMPARE(plugins.size(), 2);
        const KPluginInfo &info = plugins.at(0);
        QCOMPARE(info.name, QStringLiteral("tarvoseek"));
        QCOMPARE(info.version, QStringLiteral("1.2.3"));
        QCOMPARE(info.type, QStringLiteral("service"));
        QCOMPARE(info.mode, QStringLiteral("m"));
        QCOMPARE(info.host, QStringLiteral("ktavdesktop"));
        // The placeholders take the trimmed name, and the one for the difference version becomes
        // empty: "tarvoseek" + "" + ".7z".
        QCOMPARE(info.url, QStringLiteral("http://example.invalid/tarvoseek/1.2.3/tarvoseek.7z"));
        // Placeholders are expanded in url alone; this field keeps them as written.
        QCOMPARE(info.url_diff, QStringLiteral("http://example.invalid/$plugin_name$"));
        QCOMPARE(info.desc, QStringLiteral("Local search"));
        QCOMPARE(info.expired, QStringLiteral("2999-01-01 00:00:00"));
        QCOMPARE(info.entry, QStringLiteral("tarvoseekclient.dll"));
        // Blanks and "*!" are skipped while decoding, which restores the original bytes.
        QCOMPARE(info.params, QString::fromUtf8("--port=1 \xe6\x90\x9c"));
        QCOMPARE(info.tag, QStringLiteral("t"));
        QCOMPARE(info.include_dictnum, QStringLiteral("10;20"));
        QCOMPARE(info.exclude_dictnum, QStringLiteral("30"));
        QCOMPARE(info.time, QStringLiteral("2026-01-02 03:04:05"));
        QCOMPARE(info.abandon, QString());
        QCOMPARE(info.auth, QStringLiteral("free;commercial"));
        QCOMPARE(info.location, QStringLiteral("pool"));
        QCOMPARE(info.download_forbidden, QStringLiteral("0"));
        QCOMPARE(info.autorun_forbidden, QStringLiteral("1"));
        QCOMPARE(info.hot_upgrade, QStringLiteral("2"));
        QCOMPARE(info.check_filelist, QStringLiteral("*.*"));
        QCOMPARE(info.p2p_predownload, QStringLiteral("3"));
        QCOMPARE(info.predownload, QStringLiteral("4"));
        QCOMPARE(info.flow_control, QStringLiteral("5"));
        QCOMPARE(info.flow_control_failed_action, QStringLiteral("6"));
        QCOMPARE(info.dynamic_url, QStringLiteral("7"));
        QCOMPARE(info.last_url, QStringLiteral("8"));
        QCOMPARE(info.autorun_delaysecs, QStringLiteral("9"));
        QCOMPARE(info.size, QStringLiteral("1024"));
        QCOMPARE(info.fallback_version, QStringLiteral("1.0.0"));
        QCOMPARE(info.diff_update, QStringLiteral("a"));
        QCOMPARE(info.diff_list, QStringLiteral("b"));
        // Paths are gathered from both content elements in document order and are not trimmed,
        // unlike the name. A file element without a path, the capitalised File and Content, and
        // the element other add nothing: names inside an entry are compared with case.
        QCOMPARE(info.content,
                 QStringList({QStringLiteral(" bin/a.dll "), QStringLiteral("b.dat"), QStringLiteral("c")}));
        QCOMPARE(info.feature_list, QStringLiteral("c"));
        QCOMPARE(info.depend_list, QStringLiteral("d"));

        // An entry with only a name keeps every other field empty.
        const KPluginInfo &only = plugins.at(1);
        QCOMPARE(only.name, QStringLiteral("only"));
        QVERIFY(only.version.isEmpty() && only.url.isEmpty() && only.params.isEmpty() && only.content.isEmpty());
    }

    void upperCaseTrailerIsAccepted()
    {
        // The last argument asks for the trailer in capital hex digits, which must verify just as
        // small ones do.
        QVERIFY(PlgFixture::writeList(fixture.signedFile(PlgFixture::encipher(pluginListKey(), document()), true)));
        bool loaded = false;
        QCOMPARE(load(&loaded).size(), 1);
        QVERIFY(loaded);
    }

    void listKeyComesFromTheSettings()
    {
        const QString key = QStringLiteral("k3y-0f-8");
        // If this key equalled the one in force, the first load below would succeed and the test
        // would prove nothing.
        QVERIFY(key != pluginListKey());
        QVERIFY(PlgFixture::writeList(fixture.signedFile(PlgFixture::encipher(key, document()))));
        bool loaded = true;
        load(&loaded);
        QVERIFY(!loaded);
        // The key is fetched anew for each load, so storing it takes effect at once and the file
        // written above becomes readable without being written again.
        KPluginsSettings().setValue(QStringLiteral("addons/listKey"), key);
        QCOMPARE(pluginListKey(), key);
        QCOMPARE(load(&loaded).size(), 1);
        QVERIFY(loaded);
        // An empty setting does not turn deciphering off.
        KPluginsSettings().setValue(QStringLiteral("addons/listKey"), QString());
        QVERIFY(!pluginListKey().isEmpty());
        // DES takes keys of 8 bytes, and decrypt refuses any other length.
        QCOMPARE(pluginListKey().size(), 8);
        QCOMPARE(pluginAttributeKey().size(), 8);
        // Lists and the attribute files inside packages are enciphered under different keys, so
        // neither can be read with the key of the other.
        QVERIFY(pluginAttributeKey() != pluginListKey());
    }

    void builtInPublicKeyIsAnRsaKey()
    {
        // An empty seam puts the built-in key back in force; cleanup installs the fixture's key
        // again.
        setPluginListPublicKeySeam(QString());
        // Two hex digits for each byte: 184 digits are 92 bytes of encoded key.
        QCOMPARE(pluginListPublicKey().size(), 184);
        const QByteArray der = QByteArray::fromHex(pluginListPublicKey().toLatin1());
        CryptoPP::RSA::PublicKey key;
        CryptoPP::ArraySource source(reinterpret_cast<const CryptoPP::byte *>(der.constData()), size_t(der.size()),
                                     true);
        // Load throws when the bytes do not decode as a public key, which ends the test as a
        // failure.
        key.Load(source);
        // A modulus of 512 bits gives signatures of 64 bytes, hence the trailer of 128 hex digits.
        QCOMPARE(key.GetModulus().BitCount(), 512u);
        // A list signed by anybody else is refused.
        QVERIFY(fixture.writeSignedList(document()));
        bool loaded = true;
        load(&loaded);
        QVERIFY(!loaded);
    }

    void damagedListsAreRejected_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("publicKey");

        const QByteArray body = PlgFixture::encipher(pluginListKey(), document());
        // The layout the rows below depend on: the enciphered body, then the trailer as the last
        // 128 characters.
        const QByteArray good = fixture.signedFile(body);
        const QString key = fixture.publicKey();
        QByteArray changedBody = good;
        // Flipping one bit changes the digest of the body while the trailer stays as it was.
        changedBody[5] = char(changedBody[5] ^ 0x01);
        QByteArray changedTrailer = good;
        // The seventh character from the end lies inside the trailer. It becomes 1 if it was 0 and
        // 0 otherwise, so it really changes and remains a hex digit.
        const int digit = good.size() - 7;
        changedTrailer[digit] = changedTrailer[digit] == '0' ? '1' : '0';
        QByteArray badHex = good;
        // Four characters replace four at the start of the trailer, so the file keeps its length
        // and just the digits are wrong.
        badHex.replace(good.size() - 128, 4, "zz-!");
        QByteArray zeroInTrailer = good;
        // The zero falls in the middle of the trailer; code that treated it as a C string would
        // see 64 digits instead of 128.
        zeroInTrailer[good.size() - 64] = '\0';

        QTest::newRow("one body byte changed") << changedBody << key;
        QTest::newRow("one trailer digit changed") << changedTrailer << key;
        QTest::newRow("trailer with characters that are not hex") << badHex << key;
        QTest::newRow("trailer cut at a zero byte") << zeroInTrailer << key;
        QTest::newRow("signed by another key") << good << PlgFixture::otherPublicKey();
        // Unusable keys must lead to a refusal like any other and not to an exception that escapes
        // the loader.
        QTest::newRow("public key that is not hex") << good << QStringLiteral("not a key");
        QTest::newRow("public key cut short") << good << key.left(100);
        // The last 128 characters now begin with the final byte of the body, so body and trailer
        // are both read wrongly.
        QTest::newRow("last byte missing") << good.left(good.size() - 1) << key;
        QTest::newRow("trailer only") << good.right(128) << key;
        QTest::newRow("127 bytes") << good.right(127) << key;
        QTest::newRow("empty file") << QByteArray() << key;
        // The first trailer now counts as part of the body, and the digest no longer fits.
        QTest::newRow("trailer twice as long") << good + good.right(128) << key;
        // From this row on the signature is good, so the refusal has to come from deciphering,
        // from the XML parser or from the name of the document element.
        QTest::newRow("signed empty body") << fixture.signedFile(QByteArray()) << key;
        QTest::newRow("body not enciphered") << fixture.signedFile(document()) << key;
        QTest::newRow("enciphered under another key")
            << fixture.signedFile(PlgFixture::encipher(QStringLiteral("12345678"), document())) << key;
        // A block has 8 bytes, so a body shortened by 3 no longer divides into whole blocks.
        QTest::newRow("body not a whole number of blocks") << fixture.signedFile(body.left(body.size() - 3)) << key;
        // The plugin element is never closed, which the XML parser reports after successful
        // deciphering.
        QTest::newRow("deciphers to malformed XML")
            << fixture.signedFile(PlgFixture::encipher(pluginListKey(), "<plugins><plugin name=\"a\"></plugins>"))
            << key;
        QTest::newRow("deciphers to text")
            << fixture.signedFile(PlgFixture::encipher(pluginListKey(), "plain text")) << key;
        QTest::newRow("document element of another name")
            << fixture.signedFile(PlgFixture::encipher(pluginListKey(), "<pluginsx><plugin name=\"a\"/></pluginsx>"))
            << key;
    }

    void damagedListsAreRejected()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, publicKey);
        QVERIFY(PlgFixture::writeList(file));
        setPluginListPublicKeySeam(publicKey);
        bool loaded = true;
        // A refused list must also leave the record list empty, so that no caller works with half
        // of it.
        QVERIFY(load(&loaded).isEmpty());
        QVERIFY(!loaded);
    }

    void missingListIsRejected()
    {
        bool loaded = true;
        QVERIFY(load(&loaded).isEmpty());
        QVERIFY(!loaded);
        QVERIFY(!checkPlgSignature(pluginListFilePath(), fixture.publicKey()));
    }

    void signatureIsCheckedBeforeDeciphering()
    {
        // The same verdicts from the file-based operations as from the list loader.
        QVERIFY(fixture.writeSignedList(document()));
        const QString path = pluginListFilePath();
        QVERIFY(checkPlgSignature(path, fixture.publicKey()));
        QVERIFY(!checkPlgSignature(path, PlgFixture::otherPublicKey()));
        QDomDocument parsed;
        // Takes the trailer length so that the last 128 bytes are left out of the deciphering. No
        // public key is passed: this step does not judge the signature, and a caller needs
        // checkPlgSignature for that.
        QVERIFY(readPlgDocument(path, &parsed, pluginListKey(), plgSignatureTrailerLength));
        QCOMPARE(parsed.documentElement().tagName(), QStringLiteral("plugins"));
        QVERIFY(!readPlgDocument(path, &parsed, QStringLiteral("12345678"), plgSignatureTrailerLength));
        QVERIFY(!readPlgDocument(path + QStringLiteral(".missing"), &parsed, QString(), 0));
    }

    void verifiesOnlyTheSignedMessage()
    {
        const QByteArray file = fixture.signedFile("body");
        // What is signed is not the body but its MD5 digest, written as 32 small hex digits.
        const QByteArray digest = QCryptographicHash::hash("body", QCryptographicHash::Md5).toHex();
        const QByteArray key = fixture.publicKey().toUtf8();
        const QByteArray signature = file.right(128);
        QVERIFY(verifyPackageSignature(key, digest, signature));
        QVERIFY(verifyPackageSignature(key, digest, signature.toUpper()));
        // The digest is compared as text, so capital letters make it another message; the
        // signature is hex that gets decoded, and there case makes no difference.
        QVERIFY(!verifyPackageSignature(key, digest.toUpper(), signature));
        QVERIFY(!verifyPackageSignature(key, digest + 'x', signature));
        // 126 digits are 63 bytes, one short of the 64 that a 512-bit key produces.
        QVERIFY(!verifyPackageSignature(key, digest, signature.left(126)));
        QVERIFY(!verifyPackageSignature(QByteArray(), digest, signature));
    }

    void listRules_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("distribNumber");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QStringList>("names");

        const QByteArray a = PlgFixture::pluginElement({{"name", "a"}});
        const QByteArray b = PlgFixture::pluginElement({{"name", "b"}});
        // The names are given in reverse so that a sorted result would be noticed.
        QTest::newRow("entries in document order")
            << PlgFixture::listDocument({b, a}) << QString() << true << QStringList {"b", "a"};
        QTest::newRow("no entries") << PlgFixture::listDocument({}) << QString() << true << QStringList();
        // The names of the list and its entries are compared without case, unlike those of the
        // elements inside an entry.
        QTest::newRow("upper-case names") << QByteArray("<PLUGINS><PLUGIN name=\"a\"/><Plugin name=\"b\"/></PLUGINS>")
                                          << QString() << true << QStringList {"a", "b"};
        QTest::newRow("blank name dropped") << PlgFixture::listDocument({PlgFixture::pluginElement({{"name", " "}}), a})
                                            << QString() << true << QStringList {"a"};
        // Entries are taken from the direct children of the document element; one wrapped in
        // another element is passed over.
        QTest::newRow("nested entries not read")
            << QByteArray("<plugins><group><plugin name=\"a\"/></group><plugin name=\"b\"/></plugins>") << QString()
            << true << QStringList {"b"};
        QTest::newRow("other document element") << QByteArray("<pluginsx/>") << QString() << false << QStringList();
        // The attribute sits on the list as a whole, so a match refuses the whole list and not a
        // single entry. The parts are split at semicolons and compared without case.
        QTest::newRow("excluded distribution, second of two")
            << PlgFixture::listDocument({a}, "exclude_dictnum=\"d1;D2\"") << QStringLiteral("d2") << false
            << QStringList();
        QTest::newRow("distribution not excluded") << PlgFixture::listDocument({a}, "exclude_dictnum=\"d1;D2\"")
                                                   << QStringLiteral("d3") << true << QStringList {"a"};
        QTest::newRow("included distribution, trimmed list")
            << PlgFixture::listDocument({a}, "include_dictnum=\" d1;d2 \"") << QStringLiteral("d2") << true
            << QStringList {"a"};
        // The attribute is trimmed at its outer ends but its parts are not: the second part is "
        // d2", which is not "d2".
        QTest::newRow("blank after separator not trimmed")
            << PlgFixture::listDocument({a}, "include_dictnum=\"d1; d2\"") << QStringLiteral("d2") << false
            << QStringList();
        // An include list asks for a match, and an installation without a number cannot give one.
        QTest::newRow("include list without distribution number")
            << PlgFixture::listDocument({a}, "include_dictnum=\"d1\"") << QString() << false << QStringList();
    }

    void listRules()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, distribNumber);
        QFETCH(bool, accepted);
        QFETCH(QStringList, names);
        bool parsed = false;
        const QList<KPluginInfo> plugins = parse(xml, distribNumber, &parsed);
        QCOMPARE(parsed, accepted);
        // The names are compared as a list, which checks count and order together.
        QStringList found;
        for (const KPluginInfo &info : plugins)
            found.append(info.name);
        QCOMPARE(found, names);
    }

    void distributionFilter_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("include");
        QTest::addColumn<QString>("exclude");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("no lists, no number") << ""
                                             << ""
                                             << "" << true;
        QTest::newRow("no lists") << "7"
                                  << ""
                                  << "" << true;
        QTest::newRow("include without number") << ""
                                                << "7"
                                                << "" << false;
        // Without a number nothing can match the exclude list, so the package stays allowed.
        QTest::newRow("exclude without number") << ""
                                                << ""
                                                << "7" << true;
        QTest::newRow("excluded in another case") << "AbC"
                                                  << ""
                                                  << "x;abc" << false;
        // Exclusion wins over inclusion when a number stands in both lists.
        QTest::newRow("excluded though included") << "7"
                                                  << "7"
                                                  << "7" << false;
        QTest::newRow("not excluded, no include") << "8"
                                                  << ""
                                                  << "7" << true;
        QTest::newRow("included second") << "8"
                                         << "7;8"
                                         << "" << true;
        QTest::newRow("included with blank") << "8"
                                             << "7; 8"
                                             << "" << false;
        QTest::newRow("not included") << "9"
                                      << "7;8"
                                      << "" << false;
        // "7;" splits into "7" and an empty part, and the empty part must not act as a wildcard.
        QTest::newRow("empty part never matches a number") << "9"
                                                           << "7;"
                                                           << "" << false;
    }

    void distributionFilter()
    {
        QFETCH(QString, number);
        QFETCH(QString, include);
        QFETCH(QString, exclude);
        QFETCH(bool, allowed);
        QCOMPARE(isDistribNumberAllowed(number, include, exclude), allowed);
    }

    void urlPlaceholders()
    {
        // Each occurrence is replaced, not just the first, and neighbouring placeholders join
        // without a gap.
        QCOMPARE(expandPluginUrl(QStringLiteral("$plugin_name$-$plugin_name$/$plugin_version$$plugin_diffversion$"),
                                 QStringLiteral("n"), QStringLiteral("1"), QStringLiteral("d")),
                 QStringLiteral("n-n/1d"));
        // Exact case only.
        QCOMPARE(expandPluginUrl(QStringLiteral("$PLUGIN_NAME$ $plugin_name$"), QStringLiteral("n"),
                                 QStringLiteral("1"), QString()),
                 QStringLiteral("$PLUGIN_NAME$ n"));
    }

    void paramsDecoding_data()
    {
        QTest::addColumn<QString>("attribute");
        QTest::addColumn<QString>("params");
        QTest::newRow("plain") << QString::fromLatin1(QByteArray("a=1").toBase64()) << "a=1";
        // The length of 7 keeps the embedded zero byte. Decoded text counts up to the first zero,
        // so "b=2" is lost.
        QTest::newRow("ends at a zero byte") << QString::fromLatin1(QByteArray("a=1\0b=2", 7).toBase64()) << "a=1";
        // Leaving out "*" and "=" gives "YT0x", which decodes to "a=1". A padding sign in the
        // middle is therefore skipped and does not end the decoding.
        QTest::newRow("characters outside the alphabet skipped") << "YT*0=x"
                                                                 << "a=1";
        QTest::newRow("blank") << "  "
                               << "";
    }

    void paramsDecoding()
    {
        QFETCH(QString, attribute);
        QFETCH(QString, params);
        QDomDocument document;
        // The entry is itself the document here, so its root element can be handed to
        // parsePluginElement without a list around it.
        QVERIFY(document.setContent(PlgFixture::pluginElement({{"name", "a"}, {"params", attribute}})));
        KPluginInfo info;
        parsePluginElement(document.documentElement(), &info);
        QCOMPARE(info.params, params);
    }

    void desDecipherRejectsBadInput_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("data");
        const QString key = QStringLiteral("abcdefgh");
        const QByteArray good = PlgFixture::encipher(key, "sixteen bytes!!!");
        QByteArray badPadding = good;
        // Changing the last enciphered byte scrambles the final block once deciphered, and that is
        // where the padding stands.
        badPadding[good.size() - 1] = char(badPadding[good.size() - 1] ^ 0x55);
        QTest::newRow("short key") << QStringLiteral("abc") << good;
        QTest::newRow("long key") << QStringLiteral("abcdefghi") << good;
        QTest::newRow("empty data") << key << QByteArray();
        QTest::newRow("part of a block") << key << good.left(good.size() - 1);
        QTest::newRow("bad padding") << key << badPadding;
        QTest::newRow("another key") << QStringLiteral("hgfedcba") << good;
    }

    void desDecipherRejectsBadInput()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, data);
        // Another key may still end in valid padding by chance; then the bytes are not the text.
        QByteArray bytes = data;
        // decrypt works in place on a copy of the row's data, so the copy can be compared
        // afterwards: a failure must leave the bytes as they came.
        const bool deciphered = orx::KDES::decrypt(key, bytes);
        QVERIFY(!deciphered ? bytes == data : bytes != "sixteen bytes!!!");
    }

    void desDecipherRestoresText()
    {
        const QString key = QStringLiteral("abcdefgh");
        // Lengths below one block, of exactly one block and of 125 blocks. Where the text fills
        // its last block, the padding must still be told apart from the text.
        for (const QByteArray &text : {QByteArray("x"), QByteArray("eight!!!"), QByteArray(1000, 'q')}) {
            QByteArray bytes = PlgFixture::encipher(key, text);
            QCOMPARE(bytes.size() % 8, 0);
            QVERIFY(orx::KDES::decrypt(key, bytes));
            QCOMPARE(bytes, text);
        }
    }
};

// Nothing here draws, so the tests run without a display.
QTEST_GUILESS_MAIN(TestPluginList)
#include "tst_pluginlist.moc"
