#pragma once

#include "hoedown/buffer.h"
#include "hoedown/document.h"
#include "hoedown/html.h"

#include <string>

namespace hoedown_test {

struct RenderOptions {
    unsigned int extensions = 0;
    int renderFlags = 0;
    size_t nesting = 16;
    int tocLevel = 0;
    bool tocOnly = false;
};

// Renders Markdown with the standard HTML renderer (or the TOC renderer).
inline std::string render(const std::string &markdown, const RenderOptions &o = {})
{
    hoedown_renderer_callbacks *renderer = o.tocOnly ? hoedown_html_toc_renderer_create(o.tocLevel)
                                                     : hoedown_html_renderer_create(o.renderFlags, o.tocLevel);
    hoedown_document *doc = hoedown_document_new(renderer, o.extensions, o.nesting);
    hoedown_buffer *out = hoedown_buffer_create(64);
    hoedown_document_render(doc, out, reinterpret_cast<const uint8_t *>(markdown.data()), markdown.size());
    std::string result(reinterpret_cast<const char *>(out->data), out->size);
    hoedown_buffer_free(out);
    hoedown_document_destroy(doc);
    hoedown_html_renderer_destroy(renderer);
    return result;
}

inline std::string smartypants(const std::string &html)
{
    hoedown_buffer *out = hoedown_buffer_create(64);
    hoedown_smartypants_render(out, reinterpret_cast<const uint8_t *>(html.data()), html.size());
    std::string result(reinterpret_cast<const char *>(out->data), out->size);
    hoedown_buffer_free(out);
    return result;
}

inline std::string str(const hoedown_buffer *b)
{
    return b && b->size ? std::string(reinterpret_cast<const char *>(b->data), b->size) : std::string();
}

} // namespace hoedown_test
