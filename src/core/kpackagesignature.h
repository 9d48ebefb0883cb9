#pragma once

// The signature check's library, loaded from beside the module when the add-on list is first read.

// File name of the library.
#define KTAV_SIGNATURE_LIBRARY "ktavsigcheck.so"

// 1 when signature (hex) is a valid RSA PKCS #1 v1.5 SHA-1 signature of message under publicKey (hex
// of its X.509 form), else 0.
extern "C" int ktavVerifyPackageSignature(const char *publicKey, int publicKeySize, const char *message,
                                          int messageSize, const char *signature, int signatureSize);
using KtavVerifyPackageSignatureFunction = decltype(&ktavVerifyPackageSignature);
