#include "core/DataExt.h"

#include <gtest/gtest.h>

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

} // namespace

TEST(DataAES128, EncryptsEcbPkcs7UnderTheKeysFirst16Utf8Bytes)
{
    struct Case { const char *key; QByteArray plain; QByteArray cipher; } cases[] = {
        {"0123456789abcdef", "hello", hex("674c7ef38e78cabd9cec9c125823a639")},
        {"0123456789abcdefTAIL", "hello", hex("674c7ef38e78cabd9cec9c125823a639")}, // longer key: first 16 bytes
        {"short", "Vorn", hex("7b3aa2ef7377f904e5be8230d4b1776f")},                  // shorter key: zero-filled
        {"0123456789abcdef", "", hex("377222e061a924c591cd9c27ea163ed4")},            // a whole padding block
    };
    for (const Case &c : cases) {
        EXPECT_EQ(DataExt::AES128EncryptedDataWithKey(c.plain, QString::fromUtf8(c.key)), c.cipher) << c.key;
        EXPECT_EQ(DataExt::AES128DecryptedDataWithKey(c.cipher, QString::fromUtf8(c.key)), c.plain) << c.key;
    }
    // Nine "é" are 18 UTF-8 bytes; the key is the first eight of them.
    const QByteArray data(100, 'x');
    EXPECT_EQ(DataExt::AES128EncryptedDataWithKey(data, QString(9, QChar(0xe9))),
              DataExt::AES128EncryptedDataWithKey(data, QString(8, QChar(0xe9))));
    // The initialisation vector is not used in ECB mode.
    EXPECT_EQ(DataExt::AES128EncryptedDataWithKey(data, QStringLiteral("k"), QStringLiteral("iv")),
              DataExt::AES128EncryptedDataWithKey(data, QStringLiteral("k")));
}

TEST(DataAES128, RoundTripsAnyLengthAndRejectsForeignData)
{
    for (int length : {1, 15, 16, 17, 1000}) {
        QByteArray data(length, '\0');
        for (int i = 0; i < length; ++i) {
            data[i] = char(i * 7);
        }
        const auto cipher = DataExt::AES128EncryptedDataWithKey(data, QStringLiteral("secret"));
        ASSERT_TRUE(cipher.has_value());
        EXPECT_EQ(cipher->size(), (length / 16 + 1) * 16);
        EXPECT_EQ(DataExt::AES128DecryptedDataWithKey(*cipher, QStringLiteral("secret"), QStringLiteral("iv")), data);
        const auto other = DataExt::AES128DecryptedDataWithKey(*cipher, QStringLiteral("other"));
        EXPECT_TRUE(!other.has_value() || *other != data) << length;
    }
    EXPECT_FALSE(DataExt::AES128DecryptedDataWithKey(QByteArray(15, 'x'), QStringLiteral("k")).has_value());
    EXPECT_FALSE(DataExt::AES128DecryptedDataWithKey(QByteArray(), QStringLiteral("k")).has_value());
}
