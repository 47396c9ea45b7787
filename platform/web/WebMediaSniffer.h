#pragma once

#include <QByteArray>

// Tells images and audio/video files from everything else by their leading bytes (never by name),
// so a page can load a document's pictures and media but not read its text files.
class WebMediaSniffer
{
public:
    // How many leading bytes `isImageOrMedia` looks at.
    static constexpr int kHeadSize = 1024;

    // True for PNG, JPEG, GIF, WebP, BMP, ICO, TIFF, SVG, AVIF/HEIC and the MP4 family, WebM/
    // Matroska, Ogg, WAV, AVI, FLAC and MP3.
    static bool isImageOrMedia(const QByteArray &head);
    // Images only: PNG, JPEG, GIF, WebP, BMP, ICO, TIFF, SVG and AVIF/HEIC.
    static bool isImage(const QByteArray &head);
};
