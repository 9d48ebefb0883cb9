/*
 * Produces the signed and enciphered files that the add-on code reads, with keys the test
 * controls. A list goes from pluginElement through listDocument, encipher and signedFile to
 * writeList; a package gets its files in the pool folder plus an enciphered attribute file.
 * Writers report failure through false or an empty path. The user folders have to be redirected
 * before anything is written, since the target paths come from the module's own path functions.
 */
#include "plgfixture.h"

#include "core/kpluginlist.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cryptopp/des.h>
#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/modes.h>
#include <cryptopp/osrng.h>
#include <cryptopp/sha.h>

namespace {

// Saves the key in its binary encoding and turns it into lower-case hex digits on the way. The
// encoder owns the sink, and MessageEnd pushes out what it still buffers.
QString hexOfPublicKey(const CryptoPP::RSA::PublicKey &key)
{
    std::string hex;
    CryptoPP::HexEncoder encoder(new CryptoPP::StringSink(hex), false);
    key.Save(encoder);
    encoder.MessageEnd();
    return QString::fromStdString(hex);
}

} // namespace

bool PlgFixture::useTemporaryUserFolders(QTemporaryDir *root)
{
    if (!root->isValid())
        return false;
    const QString data = root->filePath(QStringLiteral("data"));
    const QString config = root->filePath(QStringLiteral("config"));
    // Qt looks these variables up when a standard path is asked for, so this must run before the
    // code under test resolves and keeps a path.
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    return QDir().mkpath(data) && QDir().mkpath(config);
}

PlgFixture::PlgFixture()
{
    CryptoPP::AutoSeededRandomPool random;
    // The key size fixes the trailer length: 512 bits give a 64-byte signature, written as 128 hex
    // digits.
    privateKey.GenerateRandomWithKeySize(random, 512);
    publicKeyHex = hexOfPublicKey(CryptoPP::RSA::PublicKey(privateKey));
}

QString PlgFixture::otherPublicKey()
{
    // The temporary fixture makes a fresh pair and is then dropped with its private half, so
    // nothing signed by this fixture matches the returned key.
    return PlgFixture().publicKey();
}

QByteArray PlgFixture::signedFile(const QByteArray &body, bool upperCase) const
{
    // What gets signed is the 32 lower-case hex characters of the body's MD5, not the body or the
    // 16 raw bytes. The signer hashes those characters again with SHA-1.
    const QByteArray digest = QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex();
    CryptoPP::AutoSeededRandomPool random;
    CryptoPP::RSASS<CryptoPP::PKCS1v15, CryptoPP::SHA1>::Signer signer(privateKey);
    std::string hex;
    // The source pumps all its input at once because of the true argument, and each filter owns
    // the one attached to it, so nothing is left to delete. upperCase changes the letters of the
    // trailer, not those of the signed digest.
    CryptoPP::StringSource(
        reinterpret_cast<const CryptoPP::byte *>(digest.constData()), size_t(digest.size()), true,
        new CryptoPP::SignerFilter(random, signer, new CryptoPP::HexEncoder(new CryptoPP::StringSink(hex), upperCase)));
    return body + QByteArray::fromStdString(hex);
}

QByteArray PlgFixture::encipher(const QString &key, const QByteArray &plain)
{
    const QByteArray keyBytes = key.toUtf8();
    const auto *keyData = reinterpret_cast<const CryptoPP::byte *>(keyBytes.constData());
    // The key bytes serve as the initial vector too. DES takes exactly 8 key bytes; Crypto++
    // throws for another length.
    CryptoPP::CBC_Mode<CryptoPP::DES>::Encryption cipher(keyData, size_t(keyBytes.size()), keyData);
    std::string out;
    // The filter pads to whole 8-byte blocks and adds a full block when the input already fits: 13
    // bytes become 16, and 16 become 24.
    CryptoPP::StringSource(reinterpret_cast<const CryptoPP::byte *>(plain.constData()), size_t(plain.size()), true,
                           new CryptoPP::StreamTransformationFilter(cipher, new CryptoPP::StringSink(out)));
    return QByteArray::fromStdString(out);
}

QByteArray PlgFixture::pluginElement(const Attributes &attributes, const QByteArray &children)
{
    QByteArray element = "<plugin";
    // QMap iterates in key order, so the attributes come out sorted by name, whatever order the
    // test inserted them in.
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
        element += ' ' + it.key().toUtf8() + "=\"" + it.value().toHtmlEscaped().toUtf8() + '"';
    if (children.isEmpty())
        return element + "/>";
    return element + '>' + children + "</plugin>";
}

QByteArray PlgFixture::listDocument(const QList<QByteArray> &elements, const QByteArray &rootAttributes)
{
    QByteArray document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plugins";
    if (!rootAttributes.isEmpty())
        document += ' ' + rootAttributes;
    document += ">\n";
    for (const QByteArray &element : elements)
        document += "  " + element + '\n';
    return document + "</plugins>\n";
}

bool PlgFixture::writeList(const QByteArray &file)
{
    const QString path = pluginListFilePath();
    if (path.isEmpty() || !QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile out(path);
    // A short write counts as failure. The file is closed by its destructor on return, so a caller
    // can read it back at once.
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(file) == file.size();
}

bool PlgFixture::writeSignedList(const QByteArray &document) const
{
    // Enciphering comes first, so the signature covers the enciphered bytes and its hex trailer
    // stays readable behind them.
    return writeList(signedFile(encipher(pluginListKey(), document)));
}

QString PlgFixture::writePackage(const QString &name, const QString &version, const QMap<QString, QByteArray> &files,
                                 const QDateTime &written, Attributes attributes)
{
    const QString folder = pluginDirPath(2) + QLatin1Char('/') + name + QLatin1Char('_') + version;
    // Files left by an earlier call for the same name and version would otherwise remain part of
    // the package.
    QDir(folder).removeRecursively();
    if (!QDir().mkpath(folder))
        return QString();
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString path = folder + QLatin1Char('/') + it.key();
        // A key may name a file in a subfolder, such as "a/b.txt", whose folder must exist before
        // the file is opened.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(it.value()) != it.value().size())
            return QString();
        // Closing writes out buffered data; done after setWritten, that would move the
        // modification time to now.
        file.close();
        if (!setWritten(path, written))
            return QString();
    }
    // A test may pass its own "time" to make the record disagree with the files. The map is a
    // copy, so the caller's stays unchanged.
    if (!attributes.contains(QStringLiteral("time")))
        attributes.insert(QStringLiteral("time"), timeText(written));
    if (!writeAttributeFile(folder, pluginElement(attributes)))
        return QString();
    return folder;
}

bool PlgFixture::writeAttributeFile(const QString &folder, const QByteArray &document)
{
    QFile file(folder + QStringLiteral("/__attr.plg"));
    // Enciphered under the attribute key and, unlike the list, written without a signature.
    const QByteArray bytes = encipher(pluginAttributeKey(), document);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

bool PlgFixture::setWritten(const QString &path, const QDateTime &written)
{
    QFile file(path);
    // Setting the time needs an open file, and ReadWrite opens it without cutting its content.
    return file.open(QIODevice::ReadWrite) && file.setFileTime(written, QFileDevice::FileModificationTime);
}

QDateTime PlgFixture::installTime()
{
    QDateTime time = QDateTime::currentDateTime().addSecs(-3600);
    // Drops the milliseconds, which timeText cannot express: 14:05:09.731 becomes 14:05:09, so the
    // recorded text and the file time name the same moment.
    time.setTime(QTime(time.time().hour(), time.time().minute(), time.time().second()));
    return time;
}

QString PlgFixture::timeText(const QDateTime &time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}
