#pragma once

#include <QByteArray>
#include <QString>

namespace orx {

// The suite's DES routine for its enciphered files: DES in CBC mode, the key text's 8 bytes (UTF-8)
// as both key and initial vector, PKCS #5 padding on the last block.
class KDES
{
public:
    // Deciphers data in place. False, with data unchanged, for a key that is not 8 bytes, a length
    // that is not a whole number of blocks, or padding that does not check out.
    static bool decrypt(const QString &key, QByteArray &data);
};

} // namespace orx
