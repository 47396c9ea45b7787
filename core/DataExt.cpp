#include "core/DataExt.h"

#include <openssl/evp.h>

#include <array>
#include <cstring>
#include <memory>

namespace {

std::array<unsigned char, 16> aesKey(const QString &key)
{
    std::array<unsigned char, 16> buffer{};
    const QByteArray utf8 = key.toUtf8();
    std::memcpy(buffer.data(), utf8.constData(), std::min<size_t>(buffer.size(), size_t(utf8.size())));
    return buffer;
}

std::optional<QByteArray> aes128Ecb(const QByteArray &data, const QString &key, bool encrypt)
{
    const std::array<unsigned char, 16> keyBytes = aesKey(key);
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!ctx || !EVP_CipherInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, keyBytes.data(), nullptr, encrypt ? 1 : 0)) {
        return std::nullopt;
    }
    EVP_CIPHER_CTX_set_padding(ctx.get(), 1);
    QByteArray out(data.size() + 16, Qt::Uninitialized);
    int written = 0;
    int finalWritten = 0;
    auto *outBytes = reinterpret_cast<unsigned char *>(out.data());
    if (!EVP_CipherUpdate(ctx.get(), outBytes, &written, reinterpret_cast<const unsigned char *>(data.constData()),
                          int(data.size()))
        || !EVP_CipherFinal_ex(ctx.get(), outBytes + written, &finalWritten)) {
        return std::nullopt;
    }
    out.truncate(written + finalWritten);
    return out;
}

} // namespace

namespace DataExt {

std::optional<QByteArray> AES128EncryptedDataWithKey(const QByteArray &data, const QString &key)
{
    return aes128Ecb(data, key, true);
}

std::optional<QByteArray> AES128DecryptedDataWithKey(const QByteArray &data, const QString &key)
{
    return aes128Ecb(data, key, false);
}

std::optional<QByteArray> AES128EncryptedDataWithKey(const QByteArray &data, const QString &key, const QString &)
{
    return aes128Ecb(data, key, true);
}

std::optional<QByteArray> AES128DecryptedDataWithKey(const QByteArray &data, const QString &key, const QString &)
{
    return aes128Ecb(data, key, false);
}

} // namespace DataExt
