/*
 * Reads the signed add-on list into KPluginInfo records. loadPluginList() reads the file once,
 * checks the signature at its end, deciphers and parses what precedes it and appends the entries;
 * a stage that fails ends the chain with false, so nothing is deciphered before the signature is
 * accepted. Attribute files share the deciphering and element parsing but not the signature step.
 * Key texts are assembled on request, and a setting or the test seam can replace them.
 */
#include "core/kpluginlist.h"
#include "core/kmoduleinfo.h"
#include "core/kpackagesignature.h"

#include <corvane/kdes.h>
#include <corvane/kpluginssettings.h>
#include <corvane/orx.h>
#include <tavos/module.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// The key texts are kept scrambled so that none stands in the binary as it is.
constexpr unsigned char scrambleMask(int position)
{
    // The mask depends on the position, so stored bytes cannot be moved without scrambling them
    // again. Position 10 gives 301, cut to 0x2d, and 0xa5 ^ 0x2d makes 0x88.
    return static_cast<unsigned char>(0xa5 ^ ((position * 29 + 11) & 0xff));
}

template<std::size_t N> QString assembleKey(const unsigned char (&stored)[N])
{
    QByteArray buffer(static_cast<int>(N), Qt::Uninitialized);
    // XOR with the same mask both scrambles and restores.
    for (int i = 0; i < int(N); ++i)
        buffer[i] = char(stored[i] ^ scrambleMask(i));
    const QString text = QString::fromLatin1(buffer);
    // Only the working buffer is wiped; the returned text still holds the key.
    buffer.fill('\0');
    return text;
}

const unsigned char storedListPublicKey[] = {
    0x9d, 0xbd, 0xd5, 0xa6, 0xe9, 0x09, 0x2c, 0x17, 0x66, 0x83, 0xb8, 0xd6, 0xf0, 0x40, 0x3c, 0x2d, 0x4a, 0x65, 0x88,
    0xa1, 0x8c, 0xfe, 0x1c, 0x67, 0x56, 0x74, 0x68, 0x8e, 0xa2, 0xc0, 0xe4, 0x1e, 0x3e, 0x5d, 0x70, 0x94, 0x8e, 0xa0,
    0xcc, 0xe3, 0x05, 0x25, 0x5c, 0x79, 0x92, 0xb3, 0xd0, 0xca, 0xee, 0x0d, 0x71, 0x12, 0x28, 0xcb, 0xe9, 0x86, 0xfe,
    0x15, 0x01, 0x28, 0x43, 0x60, 0x84, 0xbd, 0xdb, 0xfc, 0x12, 0x3e, 0x28, 0x1a, 0x3a, 0x80, 0xae, 0xc7, 0xf9, 0x4b,
    0x67, 0x03, 0x73, 0x38, 0xdc, 0xa8, 0xc4, 0xb4, 0x4e, 0x38, 0x08, 0x25, 0x9e, 0xe0, 0xfe, 0x9b, 0xb3, 0x07, 0x70,
    0x58, 0x7d, 0xc8, 0xb6, 0xdf, 0xc3, 0xe9, 0x05, 0x75, 0x40, 0x31, 0x98, 0xb8, 0xd6, 0xf2, 0x42, 0x0e, 0x78, 0x48,
    0x69, 0xd3, 0xb3, 0xd1, 0xfd, 0x10, 0x35, 0x01, 0x4e, 0x6e, 0x87, 0xa9, 0xc4, 0xad, 0x18, 0x69, 0x51, 0x71, 0x38,
    0x8c, 0xa9, 0xc0, 0xb3, 0x56, 0x31, 0x57, 0x24, 0xc2, 0xb1, 0xad, 0xcb, 0xbc, 0x02, 0x25, 0x0b, 0x2a, 0xcf, 0xe5,
    0xd4, 0xf3, 0xed, 0x06, 0x76, 0x13, 0x66, 0x9a, 0xea, 0x8e, 0xf0, 0x15, 0x5f, 0x2c, 0x4d, 0x35, 0xd2, 0xa7, 0x8e,
    0xfc, 0x46, 0x62, 0x50, 0x18, 0x38, 0x8a, 0xa0, 0xc5, 0xfa, 0x18, 0x3d, 0x52,
};
const unsigned char storedListKey[] = {
    0xc0, 0xc6, 0xd4, 0xe4, 0xac, 0x6b, 0x24, 0x02,
};
const unsigned char storedAttributeKey[] = {
    0xfa, 0xf7, 0xd7, 0x87, 0xaa, 0x75, 0x2e, 0x16,
};

QString &publicKeySeam()
{
    // One shared string, built on first use, that setPluginListPublicKeySeam() writes and
    // pluginListPublicKey() reads.
    static QString key;
    return key;
}

// A key text from the suite's plug-in settings, else the built-in one.
QString configuredKey(const QString &name, const QString &builtIn)
{
    KPluginsSettings settings;
    settings.beginGroup(QStringLiteral("addons"));
    const QString key = settings.value(name, QString()).toString();
    // A setting that is present but empty counts as unset.
    return key.isEmpty() ? builtIn : key;
}

bool readWholeFile(const QString &path, QByteArray *bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *bytes = file.readAll();
    // readAll() can return part of the file when reading breaks off, so the error state decides.
    return file.error() == QFile::NoError;
}

bool equalsIgnoringCase(const QString &text, QLatin1String name)
{
    return text.trimmed().compare(name, Qt::CaseInsensitive) == 0;
}

// Attributes of a package element, in record order; url, params and content are special.
using TextField = QString KPluginInfo::*;
struct PlainAttribute
{
    const char *name;
    TextField field;
};
// A new plain attribute needs a field in KPluginInfo and a row here. params has no row because its
// text must be decoded first.
const PlainAttribute plainAttributes[] = {
    {"name", &KPluginInfo::name},
    {"version", &KPluginInfo::version},
    {"type", &KPluginInfo::type},
    {"mode", &KPluginInfo::mode},
    {"host", &KPluginInfo::host},
    {"url", &KPluginInfo::url},
    {"url_diff", &KPluginInfo::url_diff},
    {"desc", &KPluginInfo::desc},
    {"expired", &KPluginInfo::expired},
    {"entry", &KPluginInfo::entry},
    {"tag", &KPluginInfo::tag},
    {"include_dictnum", &KPluginInfo::include_dictnum},
    {"exclude_dictnum", &KPluginInfo::exclude_dictnum},
    {"time", &KPluginInfo::time},
    {"abandon", &KPluginInfo::abandon},
    {"auth", &KPluginInfo::auth},
    {"location", &KPluginInfo::location},
    {"download_forbidden", &KPluginInfo::download_forbidden},
    {"autorun_forbidden", &KPluginInfo::autorun_forbidden},
    {"hot_upgrade", &KPluginInfo::hot_upgrade},
    {"check_filelist", &KPluginInfo::check_filelist},
    {"p2p_predownload", &KPluginInfo::p2p_predownload},
    {"predownload", &KPluginInfo::predownload},
    {"flow_control", &KPluginInfo::flow_control},
    {"flow_control_failed_action", &KPluginInfo::flow_control_failed_action},
    {"dynamic_url", &KPluginInfo::dynamic_url},
    {"last_url", &KPluginInfo::last_url},
    {"autorun_delaysecs", &KPluginInfo::autorun_delaysecs},
    {"size", &KPluginInfo::size},
    {"fallback_version", &KPluginInfo::fallback_version},
    {"diff_update", &KPluginInfo::diff_update},
    {"diff_list", &KPluginInfo::diff_list},
    {"feature_list", &KPluginInfo::feature_list},
    {"depend_list", &KPluginInfo::depend_list},
};

QString decodeParams(const QString &text)
{
    // Characters outside the alphabet are skipped; the text ends at the first zero byte.
    QByteArray decoded = QByteArray::fromBase64(text.toUtf8());
    const int zero = decoded.indexOf('\0');
    if (zero >= 0)
        decoded.truncate(zero);
    return QString::fromUtf8(decoded);
}

} // namespace

QString pluginSubPath(int kind)
{
    switch (kind) {
    case 0:
        // The three-argument arg() fills all places in one pass, so a percent sign within the
        // version is not taken for a place marker.
        return QStringLiteral("/addons/list/%1/%2/%3")
            .arg(QStringLiteral("win-i386"), orx::info::version(), QStringLiteral("vell"));
    case 2:
        return QStringLiteral("/addons/pool/win-i386");
    default:
        return QString();
    }
}

QString pluginDirPath(int kind)
{
    const QString home = orx::dirs::harlwickHome();
    const QString sub = pluginSubPath(kind);
    // Without the home folder the path would start at the file system's root.
    if (home.isEmpty() || sub.isEmpty())
        return QString();
    return home + QStringLiteral("/tav") + sub;
}

QString pluginListFilePath()
{
    const QString area = pluginDirPath(0);
    // An empty area must stay empty here, or the result would be "/plugin.plg" at the root.
    return area.isEmpty() ? QString() : QDir::toNativeSeparators(area + QStringLiteral("/plugin.plg"));
}

bool checkPlgSignature(const QString &path, const QString &publicKey)
{
    QByteArray file;
    return readWholeFile(path, &file) && checkPlgSignatureData(file, publicKey);
}

bool checkPlgSignatureData(const QByteArray &file, const QString &publicKey)
{
    // A file of exactly the trailer's length gets past this test with an empty body;
    // parsePlgDocument() refuses it later.
    if (file.size() < plgSignatureTrailerLength)
        return false;
    const int bodySize = file.size() - plgSignatureTrailerLength;
    // What is signed is not the body but the 32 lower-case hex digits of its MD5, taken while the
    // body is still enciphered. For a file of 1000 bytes that is the digest of the first 872.
    // fromRawData() only borrows the bytes, which outlive the call.
    const QByteArray digest
        = QCryptographicHash::hash(QByteArray::fromRawData(file.constData(), bodySize), QCryptographicHash::Md5)
              .toHex();
    QByteArray trailer = file.mid(bodySize);
    // The signature text ends at the first zero byte, if the trailer has one.
    const int zero = trailer.indexOf('\0');
    if (zero >= 0)
        trailer.truncate(zero);
    return verifyPackageSignature(publicKey.toUtf8(), digest, trailer);
}

// Runs the check in the separate library beside the module. The symbol is looked up by its plain
// name, which works because the function is declared extern "C"; renaming it means changing the
// text here too.
bool verifyPackageSignature(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature)
{
    // Loaded once, on the first check, and kept; a missing library verifies nothing.
    static const auto verify = reinterpret_cast<KtavVerifyPackageSignatureFunction>(tavos::resolveSymbol(
        tavos::loadLibrary(QFileInfo(modulePath()).absolutePath() + QStringLiteral("/" KTAV_SIGNATURE_LIBRARY)),
        "ktavVerifyPackageSignature"));
    return verify
        && verify(publicKey.constData(), publicKey.size(), message.constData(), message.size(), signature.constData(),
                  signature.size())
        == 1;
}

bool readPlgDocument(const QString &path, QDomDocument *document, const QString &key, int trailerLength)
{
    QByteArray file;
    return readWholeFile(path, &file) && parsePlgDocument(file, document, key, trailerLength);
}

bool parsePlgDocument(const QByteArray &file, QDomDocument *document, const QString &key, int trailerLength)
{
    // The comparison also refuses a file with nothing before the trailer, which includes an empty
    // file when the trailer length is 0.
    if (trailerLength < 0 || file.size() <= trailerLength)
        return false;
    QByteArray body = file.left(file.size() - trailerLength);
    // Deciphers body in place, so the parser below sees the plain text while the caller's bytes
    // stay as read. With an empty key the body is parsed as it is.
    if (!key.isEmpty() && !orx::KDES::decrypt(key, body))
        return false;
    QString error;
    int line = 0;
    int column = 0;
    // The false turns namespace processing off, so tag names are matched as written, prefix
    // included.
    return document->setContent(body, false, &error, &line, &column);
}

// Expects a fresh record: the plain fields are overwritten, with empty text where an attribute is
// missing, but params keeps its old value when absent and content is appended to.
void parsePluginElement(const QDomElement &element, KPluginInfo *info)
{
    for (const PlainAttribute &attribute : plainAttributes)
        info->*attribute.field = element.attribute(QLatin1String(attribute.name)).trimmed();
    const QString params = QStringLiteral("params");
    if (element.hasAttribute(params))
        info->params = decodeParams(element.attribute(params).trimmed());
    // Has to follow the loop, which fills in name and version. No earlier version is known here,
    // so its placeholder becomes empty; url_diff is left unexpanded.
    info->url = expandPluginUrl(info->url, info->name, info->version, QString());

    const QString path = QStringLiteral("path");
    for (QDomNode content = element.firstChild(); !content.isNull(); content = content.nextSibling()) {
        if (!content.isElement() || content.toElement().tagName() != QLatin1String("content"))
            continue;
        for (QDomNode file = content.firstChild(); !file.isNull(); file = file.nextSibling()) {
            // toElement() gives a null element for comments and text, which the next test passes
            // over.
            const QDomElement fileElement = file.toElement();
            if (!fileElement.isNull() && fileElement.tagName() == QLatin1String("file")
                && fileElement.hasAttribute(path))
                info->content.append(fileElement.attribute(path));
        }
    }
}

// The replacements run one after another on the same text, so a placeholder inside the name is
// expanded too if it is the version's. "$plugin_name$_$plugin_version$" with "abc" and "1.2" gives
// "abc_1.2".
QString expandPluginUrl(const QString &url, const QString &name, const QString &version, const QString &diffVersion)
{
    QString expanded = url;
    expanded.replace(QStringLiteral("$plugin_diffversion$"), diffVersion);
    expanded.replace(QStringLiteral("$plugin_name$"), name);
    expanded.replace(QStringLiteral("$plugin_version$"), version);
    return expanded;
}

// Exclusion is tested first and wins. With include "1;2" and exclude "2", number 1 passes, 2 is
// excluded and 3 fails because it is not included. An empty number passes only where there is no
// include list.
bool isDistribNumberAllowed(const QString &number, const QString &include, const QString &exclude)
{
    if (include.isEmpty() && exclude.isEmpty())
        return true;
    // Parts are neither trimmed nor dropped when empty.
    const auto listed = [&number](const QString &list) {
        const QStringList parts = list.split(QLatin1Char(';'));
        return std::any_of(parts.cbegin(), parts.cend(),
                           [&number](const QString &part) { return part.compare(number, Qt::CaseInsensitive) == 0; });
    };
    if (!number.isEmpty() && !exclude.isEmpty() && listed(exclude))
        return false;
    // With only an exclude list, whatever it does not name is allowed.
    if (include.isEmpty())
        return true;
    if (number.isEmpty())
        return false;
    return listed(include);
}

// Applies only the filter on the root element. Each package's own include and exclude lists are
// stored in its record and tested later by isPluginUsable(). A false result leaves plugins
// untouched.
bool parsePluginList(const QDomDocument &document, const QString &distribNumber, QList<KPluginInfo> *plugins)
{
    const QDomElement root = document.documentElement();
    if (root.isNull() || !equalsIgnoringCase(root.tagName(), QLatin1String("plugins")))
        return false;
    const QString include = root.attribute(QStringLiteral("include_dictnum")).trimmed();
    const QString exclude = root.attribute(QStringLiteral("exclude_dictnum")).trimmed();
    if (!isDistribNumberAllowed(distribNumber, include, exclude))
        return false;
    for (QDomNode node = root.firstChild(); !node.isNull(); node = node.nextSibling()) {
        // List and package tags ignore case, unlike the "content" and "file" tags inside a
        // package.
        if (!node.isElement() || !equalsIgnoringCase(node.toElement().tagName(), QLatin1String("plugin")))
            continue;
        KPluginInfo info;
        parsePluginElement(node.toElement(), &info);
        // An entry without a name is dropped, but the rest of the list still counts.
        if (!info.name.isEmpty())
            plugins->append(info);
    }
    return true;
}

bool loadPluginList(const QString &distribNumber, QList<KPluginInfo> *plugins)
{
    const QString path = pluginListFilePath();
    QByteArray file;
    if (path.isEmpty() || !readWholeFile(path, &file))
        return false;
    // The bytes that were verified are the bytes that are deciphered: the file is read only once,
    // so it cannot be swapped between the check and the reading.
    if (!checkPlgSignatureData(file, pluginListPublicKey()))
        return false;
    QDomDocument document;
    // The trailer length must match the one used in the signature check, or signature digits would
    // be deciphered as part of the body.
    if (!parsePlgDocument(file, &document, pluginListKey(), plgSignatureTrailerLength))
        return false;
    return parsePluginList(document, distribNumber, plugins);
}

QString pluginListPublicKey()
{
    // Unlike the two cipher keys, this one is not looked up in the plug-in settings.
    const QString &seam = publicKeySeam();
    return seam.isEmpty() ? assembleKey(storedListPublicKey) : seam;
}

QString pluginListKey()
{
    return configuredKey(QStringLiteral("listKey"), assembleKey(storedListKey));
}

QString pluginAttributeKey()
{
    return configuredKey(QStringLiteral("attributeKey"), assembleKey(storedAttributeKey));
}

void setPluginListPublicKeySeam(const QString &hexKey)
{
    // Affects later loads only. getInstalledPluginPath() keeps the list from its first call, so
    // the key has to be set before that.
    publicKeySeam() = hexKey;
}
