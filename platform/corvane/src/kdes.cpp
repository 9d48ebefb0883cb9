/*
 * Decrypts DES data in place through a routine looked up in a separate library.
 */
#include "corvane/kdes.h"
#include "internal.h"

#include "tavos/module.h"

#include <algorithm>

namespace orx {

namespace {

using DesDecryptFunction = int (*)(const char *, int, const char *, int, char *);

// The decipher library, loaded on the first use and kept.
DesDecryptFunction desDecrypt()
{
    // A null result is kept too: after a failed lookup later calls do not try again.
    static const auto function = reinterpret_cast<DesDecryptFunction>(
        tavos::resolveSymbol(tavos::loadLibrary(corvane::internal::libraryFolder() + QStringLiteral("/corvanedes.so")),
                             "corvaneDesDecrypt"));
    return function;
}

} // namespace

bool KDES::decrypt(const QString &key, QByteArray &data)
{
    const QByteArray keyBytes = key.toUtf8();
    // The key must be 8 bytes in UTF-8, not 8 characters.
    if (keyBytes.size() != 8 || data.isEmpty() || data.size() % 8 != 0)
        return false;
    const DesDecryptFunction decipher = desDecrypt();
    if (!decipher)
        return false;
    QByteArray plain(data.size(), Qt::Uninitialized);
    const int length = decipher(keyBytes.constData(), keyBytes.size(), data.constData(), data.size(), plain.data());
    if (length < 0) {
        plain.fill('\0');
        return false;
    }
    // Padding makes the text shorter than the input: 16 bytes in give 8 to 15 out.
    plain.truncate(length);
    data = plain;
    return true;
}

} // namespace orx
