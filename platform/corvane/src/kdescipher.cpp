// The DES decipher routine in a library of its own beside the base library: Crypto++ is large, and
// only the reading of an enciphered file needs it.

#include <algorithm>
#include <exception>
#include <string>

#include <cryptopp/des.h>
#include <cryptopp/filters.h>
#include <cryptopp/modes.h>

// Deciphers size bytes of data (DES CBC, key as key and initial vector, PKCS #5 padding) into out,
// which holds at least size bytes; the plain text's length, or -1 when the input does not decipher.
extern "C" __attribute__((visibility("default"))) int corvaneDesDecrypt(const char *key, int keySize, const char *data,
                                                                        int size, char *out)
{
    if (!key || !data || !out || keySize != int(CryptoPP::DES::KEYLENGTH) || size <= 0
        || size % int(CryptoPP::DES::BLOCKSIZE) != 0)
        return -1;
    try {
        const auto *keyData = reinterpret_cast<const CryptoPP::byte *>(key);
        CryptoPP::CBC_Mode<CryptoPP::DES>::Decryption cipher(keyData, size_t(keySize), keyData);
        std::string plain;
        CryptoPP::StringSource source(
            reinterpret_cast<const CryptoPP::byte *>(data), size_t(size), true,
            new CryptoPP::StreamTransformationFilter(cipher, new CryptoPP::StringSink(plain),
                                                     CryptoPP::StreamTransformationFilter::PKCS_PADDING));
        const int length = int(plain.size());
        if (length > size)
            return -1;
        std::copy(plain.begin(), plain.end(), out);
        std::fill(plain.begin(), plain.end(), '\0');
        return length;
    } catch (const std::exception &) {
        return -1;
    }
}
