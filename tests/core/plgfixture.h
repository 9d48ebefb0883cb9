#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

#include <cryptopp/rsa.h>

// Add-on lists and package attribute files made by a test: its own 512-bit key pair stands in for
// the publisher's, and the suite's folders are a temporary folder of the test.
class PlgFixture
{
public:
    using Attributes = QMap<QString, QString>;

    // Points the user's data and configuration folders at a temporary folder.
    static bool useTemporaryUserFolders(QTemporaryDir *root);

    PlgFixture();

    QString publicKey() const { return publicKeyHex; }
    // A public key of another pair.
    static QString otherPublicKey();

    // The body followed by its 128-digit signature trailer.
    QByteArray signedFile(const QByteArray &body, bool upperCase = false) const;
    // DES as the suite's files use it.
    static QByteArray encipher(const QString &key, const QByteArray &plain);

    // One "plugin" element with these attributes (escaped).
    static QByteArray pluginElement(const Attributes &attributes, const QByteArray &children = QByteArray());
    // A list document of these elements.
    static QByteArray listDocument(const QList<QByteArray> &elements, const QByteArray &rootAttributes = QByteArray());

    // Writes the add-on list file, making its folder.
    static bool writeList(const QByteArray &file);
    // Enciphers, signs and writes a list document under the list key in use.
    bool writeSignedList(const QByteArray &document) const;

    // A package folder in the pool with these files, all last written at written, and an
    // attribute file of these attributes ("time" is filled from written when absent).
    static QString writePackage(const QString &name, const QString &version, const QMap<QString, QByteArray> &files,
                                const QDateTime &written, Attributes attributes);
    static bool writeAttributeFile(const QString &folder, const QByteArray &document);
    static bool setWritten(const QString &path, const QDateTime &written);

    // A whole-second moment in the past, as the recorded install time.
    static QDateTime installTime();
    static QString timeText(const QDateTime &time);

private:
    CryptoPP::RSA::PrivateKey privateKey;
    QString publicKeyHex;
};
