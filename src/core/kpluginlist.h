#pragma once

#include "core/kplugininfo.h"

#include <QByteArray>
#include <QList>
#include <QString>

class QDomDocument;
class QDomElement;

// Reading of the suite's signed, enciphered add-on list and of the packages' attribute files.
// Every failure is a false result, silently.

// Length of the hexadecimal signature at the end of the list file.
constexpr int plgSignatureTrailerLength = 128;

// The relative part of an add-on area under the maker's home folder: kind 0 the list, kind 2 the
// package pool; empty for any other kind.
QString pluginSubPath(int kind);
// The folder of an add-on area; empty when the maker's home folder is unknown. Not created.
QString pluginDirPath(int kind);
// The add-on list file, native separators.
QString pluginListFilePath();

// Whether the file ends in a valid signature of its body.
bool checkPlgSignature(const QString &path, const QString &publicKey);
// The same for a file's bytes already in memory.
bool checkPlgSignatureData(const QByteArray &file, const QString &publicKey);
// RSA PKCS #1 v1.5 with SHA-1 over message, from a hex X.509 public key and a hex signature.
bool verifyPackageSignature(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature);

// Reads a file without its trailer, deciphers it when a key is given and parses it as XML.
bool readPlgDocument(const QString &path, QDomDocument *document, const QString &key, int trailerLength);
// The same for a file's bytes already in memory.
bool parsePlgDocument(const QByteArray &file, QDomDocument *document, const QString &key, int trailerLength);

// Fills info from one package element.
void parsePluginElement(const QDomElement &element, KPluginInfo *info);
QString expandPluginUrl(const QString &url, const QString &name, const QString &version, const QString &diffVersion);
// The distribution filter of the list and of each package.
bool isDistribNumberAllowed(const QString &number, const QString &include, const QString &exclude);

// The entries of a deciphered list document, appended in document order; false when the document
// is not a list or does not apply to this distribution number.
bool parsePluginList(const QDomDocument &document, const QString &distribNumber, QList<KPluginInfo> *plugins);
// Checks, reads and parses the list file. True: the list was accepted, possibly without entries.
bool loadPluginList(const QString &distribNumber, QList<KPluginInfo> *plugins);

// The publisher's public key that lists are verified against.
QString pluginListPublicKey();
// The key texts of the list body and of the attribute files: the suite's plug-in settings
// "addons/listKey" and "addons/attributeKey" when set, else the suite's own keys.
QString pluginListKey();
QString pluginAttributeKey();
// Test seam: verify lists against this key instead of the publisher's (empty restores it).
void setPluginListPublicKeySeam(const QString &hexKey);
