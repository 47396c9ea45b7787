#include "platform/web/WebMediaSniffer.h"

#include <QRegularExpression>

#include <cstring>

static bool startsWith(const QByteArray &head, const char *magic, int size, int at = 0)
{
    return head.size() >= at + size && memcmp(head.constData() + at, magic, size_t(size)) == 0;
}

static bool isRiff(const QByteArray &head, const char *form)
{
    return startsWith(head, "RIFF", 4) && startsWith(head, form, 4, 8);
}

// An MPEG audio frame header: 11 sync bits, a valid version and layer, a valid bit-rate and
// sampling-rate index. The UTF-16 byte-order marks FF FE and FF FF never pass.
static bool isMpegAudioFrame(const QByteArray &head)
{
    if (head.size() < 3) {
        return false;
    }
    const auto b1 = uchar(head[1]);
    const auto b2 = uchar(head[2]);
    if (uchar(head[0]) != 0xFF || (b1 & 0xE0) != 0xE0 || b1 == 0xFE || b1 == 0xFF) {
        return false;
    }
    const int version = (b1 >> 3) & 3; // 1 is reserved
    const int layer = (b1 >> 1) & 3;   // 0 is reserved
    const int bitrate = b2 >> 4;       // 15 is invalid
    const int rate = (b2 >> 2) & 3;    // 3 is reserved
    return version != 1 && layer != 0 && bitrate != 15 && rate != 3;
}

// "BM", then after the file header a known DIB header size.
static bool isBmp(const QByteArray &head)
{
    if (!startsWith(head, "BM", 2) || head.size() < 18) {
        return false;
    }
    const quint32 dib = quint32(uchar(head[14])) | quint32(uchar(head[15])) << 8
        | quint32(uchar(head[16])) << 16 | quint32(uchar(head[17])) << 24;
    return dib == 12 || dib == 40 || dib == 52 || dib == 56 || dib == 64 || dib == 108 || dib == 124;
}

// SVG is text: an optional byte-order mark, XML declaration, comments and doctype, then an <svg
// root element.
static bool isSvg(const QByteArray &head)
{
    static const QRegularExpression svg(QStringLiteral(
        "^(?:\\x{FEFF})?\\s*(?:<\\?xml[^>]*\\?>\\s*)?(?:(?:<!--.*?-->|<!DOCTYPE[^>]*>)\\s*)*<svg[\\s>]"),
        QRegularExpression::DotMatchesEverythingOption | QRegularExpression::CaseInsensitiveOption);
    return svg.match(QString::fromUtf8(head)).hasMatch();
}

// An ISO base media file whose major brand names an image format (AVIF, HEIF).
static bool isImageFtyp(const QByteArray &head)
{
    if (!(startsWith(head, "\x00", 1) && startsWith(head, "ftyp", 4, 4)) || head.size() < 12) {
        return false;
    }
    const QByteArray brand = head.mid(8, 4);
    return brand == "avif" || brand == "avis" || brand == "heic" || brand == "heix" || brand == "hevc"
        || brand == "hevx" || brand == "mif1" || brand == "msf1";
}

bool WebMediaSniffer::isImage(const QByteArray &head)
{
    return startsWith(head, "\x89PNG\r\n\x1a\n", 8) || startsWith(head, "\xFF\xD8\xFF", 3)
        || startsWith(head, "GIF87a", 6) || startsWith(head, "GIF89a", 6) || isRiff(head, "WEBP") || isBmp(head)
        || startsWith(head, "\x00\x00\x01\x00", 4) || startsWith(head, "\x00\x00\x02\x00", 4)
        || startsWith(head, "II*\x00", 4) || startsWith(head, "MM\x00*", 4) || isImageFtyp(head) || isSvg(head);
}

bool WebMediaSniffer::isImageOrMedia(const QByteArray &head)
{
    if (startsWith(head, "\x89PNG\r\n\x1a\n", 8)       // PNG
        || startsWith(head, "\xFF\xD8\xFF", 3)          // JPEG
        || startsWith(head, "GIF87a", 6) || startsWith(head, "GIF89a", 6)
        || isRiff(head, "WEBP") || isRiff(head, "WAVE") || isRiff(head, "AVI ")
        || isBmp(head)
        || startsWith(head, "\x00\x00\x01\x00", 4)      // ICO
        || startsWith(head, "\x00\x00\x02\x00", 4)      // CUR
        || startsWith(head, "II*\x00", 4) || startsWith(head, "MM\x00*", 4) // TIFF
        || (startsWith(head, "\x00", 1) && startsWith(head, "ftyp", 4, 4)) // MP4, MOV, M4A, AVIF, HEIC
        || startsWith(head, "\x1A\x45\xDF\xA3", 4)      // WebM, Matroska
        || startsWith(head, "OggS\x00", 5)
        || (startsWith(head, "fLaC", 4) && head.size() > 4 && (uchar(head[4]) & 0x7F) == 0)
        || (startsWith(head, "ID3", 3) && head.size() > 4 && uchar(head[3]) >= 2 && uchar(head[3]) <= 4
            && head[4] == 0) // MP3 with a tag
        || isMpegAudioFrame(head)) {
        return true;
    }
    return isSvg(head);
}
