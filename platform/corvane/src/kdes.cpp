#include "corvane/kdes.h"

#include <algorithm>

#include <cryptopp/des.h>
#include <cryptopp/filters.h>
#include <cryptopp/modes.h>

namespace orx {

bool KDES::decrypt(const QString &key, QByteArray &data)
{
    const QByteArray keyBytes = key.toUtf8();
    if (keyBytes.size() != int(CryptoPP::DES::KEYLENGTH) || data.isEmpty()
        || data.size() % int(CryptoPP::DES::BLOCKSIZE) != 0)
        return false;
    try {
        const auto *keyData = reinterpret_cast<const CryptoPP::byte *>(keyBytes.constData());
        CryptoPP::CBC_Mode<CryptoPP::DES>::Decryption cipher(keyData, keyBytes.size(), keyData);
        std::string plain;
        CryptoPP::StringSource source(
            reinterpret_cast<const CryptoPP::byte *>(data.constData()), size_t(data.size()), true,
            new CryptoPP::StreamTransformationFilter(cipher, new CryptoPP::StringSink(plain),
                                                     CryptoPP::StreamTransformationFilter::PKCS_PADDING));
        data = QByteArray(plain.data(), int(plain.size()));
        std::fill(plain.begin(), plain.end(), '\0');
        return true;
    } catch (const CryptoPP::Exception &) {
        return false;
    }
}

} // namespace orx
