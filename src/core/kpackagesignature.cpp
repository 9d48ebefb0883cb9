// The RSA check of the add-on list's signature, in a library of its own beside the module: Crypto++
// is large, and only a start that looks for the add-on package needs it.

#include "core/kpackagesignature.h"

#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/rsa.h>
#include <cryptopp/sha.h>

extern "C" __attribute__((visibility("default"))) int ktavVerifyPackageSignature(const char *publicKey,
                                                                                 int publicKeySize, const char *message,
                                                                                 int messageSize, const char *signature,
                                                                                 int signatureSize)
{
    using namespace CryptoPP;
    if (!publicKey || !message || !signature || publicKeySize < 0 || messageSize < 0 || signatureSize < 0)
        return 0;
    try {
        ByteQueue keyBytes;
        HexDecoder keyDecoder(new Redirector(keyBytes));
        keyDecoder.Put(reinterpret_cast<const byte *>(publicKey), size_t(publicKeySize));
        keyDecoder.MessageEnd();
        RSA::PublicKey key;
        key.Load(keyBytes);
        RSASS<PKCS1v15, SHA1>::Verifier verifier(key);

        // The decoder skips characters that are not hexadecimal digits.
        HexDecoder signatureDecoder;
        signatureDecoder.Put(reinterpret_cast<const byte *>(signature), size_t(signatureSize));
        signatureDecoder.MessageEnd();
        if (signatureDecoder.MaxRetrievable() != verifier.SignatureLength())
            return 0;
        // Zeroed when freed.
        SecByteBlock decoded(verifier.SignatureLength());
        signatureDecoder.Get(decoded, decoded.size());

        bool verified = false;
        SignatureVerificationFilter filter(verifier,
                                           new ArraySink(reinterpret_cast<byte *>(&verified), sizeof(verified)));
        filter.Put(decoded, decoded.size());
        filter.Put(reinterpret_cast<const byte *>(message), size_t(messageSize));
        filter.MessageEnd();
        return verified ? 1 : 0;
    } catch (const std::exception &) {
        return 0;
    }
}
