#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Operations on byte arrays.
namespace DataExt {

// AES-128 in ECB mode with PKCS#7 padding. The key is the key string's UTF-8 bytes in a 16-byte
// zero-filled buffer; a key longer than 16 bytes uses its first 16 bytes. No value when the cipher
// reports an error (for example bad padding on decryption).
std::optional<QByteArray> AES128EncryptedDataWithKey(const QByteArray &data, const QString &key);
std::optional<QByteArray> AES128DecryptedDataWithKey(const QByteArray &data, const QString &key);

// The same with an initialisation-vector string, which ECB mode does not use.
std::optional<QByteArray> AES128EncryptedDataWithKey(const QByteArray &data, const QString &key, const QString &iv);
std::optional<QByteArray> AES128DecryptedDataWithKey(const QByteArray &data, const QString &key, const QString &iv);

} // namespace DataExt
