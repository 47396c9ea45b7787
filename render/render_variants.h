// Replacement callbacks that turn the engine's standard HTML renderer into the application's render
// variants (preview, Evernote, PDF, publishing, table builder, EPUB). Each has the signature of its
// slot in hoedown_renderer_callbacks and reaches the renderer state (hoedown_html_state) through the
// renderer data it receives last.
#pragma once

#include "hoedown/buffer.h"
#include "hoedown/document.h"
#include "hoedown/html.h"

#include <atomic>

// What one conversion shares with its callbacks, kept in hoedown_html_state::opaque of both the
// body renderer and the TOC renderer. The generation is taken once per conversion, so the body's
// anchors and the TOC's links always agree even while other conversions run on other threads.
struct kpl_render_context {
    int generation = 0;
    // The renderer's own link callback, which a variant's link callback hands its links on to.
    int (*html_link)(hoedown_buffer *ob, const hoedown_buffer *content, const hoedown_buffer *link,
                     const hoedown_buffer *title, const hoedown_renderer_data *data) = nullptr;
};

// Process-wide counters. The generation grows by one per conversion (kpl_next_render_generation);
// the position mark by one per PDF heading, so every position-mark link of the process is unique.
extern std::atomic<int> kpl_render_generation;
extern std::atomic<int> kpl_position_mark;

// Takes the next render generation for a new conversion.
int kpl_next_render_generation();

// The inline CSS of an element in Evernote notes ("h1" .. "h6", "a", "table", "tr", "th", "td",
// "blockquote", "code", "pre", "precode", "hr"); a single space for any other name.
const char *kpl_evernote_inline_style(const char *name);

// List items.
void kpl_rndr_task_listitem(hoedown_buffer *ob, const hoedown_buffer *content, hoedown_list_item_flags flags,
                            const hoedown_renderer_data *data);
void kpl_rndr_evernote_listitem(hoedown_buffer *ob, const hoedown_buffer *content, hoedown_list_item_flags flags,
                                const hoedown_renderer_data *data);
void kpl_rndr_epub_listitem(hoedown_buffer *ob, const hoedown_buffer *content, hoedown_list_item_flags flags,
                            const hoedown_renderer_data *data);

// Code blocks. kpl_blockcode_open writes the opening tags and answers whether the block's text is
// ordinary code (0 for PlantUML and ECharts blocks, whose text is data for a chart script).
int kpl_blockcode_open(const hoedown_renderer_data *data, const hoedown_buffer *lang, hoedown_buffer *ob);
void kpl_rndr_blockcode(hoedown_buffer *ob, const hoedown_buffer *text, const hoedown_buffer *lang,
                        const hoedown_renderer_data *data);
void kpl_rndr_evernote_blockcode_indented(hoedown_buffer *ob, const hoedown_buffer *text, const hoedown_buffer *lang,
                                          const hoedown_renderer_data *data);
void kpl_rndr_evernote_blockcode(hoedown_buffer *ob, const hoedown_buffer *text, const hoedown_buffer *lang,
                                 const hoedown_renderer_data *data);

// Images with an alignment and width suffix in their alternative text ("Photo-c", "Photo-l300").
int kpl_rndr_image_sized(hoedown_buffer *ob, const hoedown_buffer *link, const hoedown_buffer *title,
                         const hoedown_buffer *alt, const hoedown_renderer_data *data, int evernote);
int kpl_rndr_image(hoedown_buffer *ob, const hoedown_buffer *link, const hoedown_buffer *title,
                   const hoedown_buffer *alt, const hoedown_renderer_data *data);
int kpl_rndr_evernote_image(hoedown_buffer *ob, const hoedown_buffer *link, const hoedown_buffer *title,
                            const hoedown_buffer *alt, const hoedown_renderer_data *data);

// Math.
int kpl_rndr_math(hoedown_buffer *ob, const hoedown_buffer *text, int displaymode, const hoedown_renderer_data *data);
int kpl_rndr_latex_math(hoedown_buffer *ob, const hoedown_buffer *text, int displaymode,
                        const hoedown_renderer_data *data);
int kpl_rndr_evernote_math(hoedown_buffer *ob, const hoedown_buffer *text, int displaymode,
                           const hoedown_renderer_data *data);

// PDF: headings and footnotes with link:// anchors, and the matching TOC entries.
void kpl_rndr_pdf_header(hoedown_buffer *ob, const hoedown_buffer *content, int level,
                         const hoedown_renderer_data *data);
void kpl_toc_pdf_header(hoedown_buffer *ob, const hoedown_buffer *content, int level,
                        const hoedown_renderer_data *data);
void kpl_rndr_pdf_footnote_def(hoedown_buffer *ob, const hoedown_buffer *content, unsigned int num,
                               const hoedown_renderer_data *data);
int kpl_rndr_pdf_footnote_ref(hoedown_buffer *ob, unsigned int num, const hoedown_renderer_data *data);
// A link to a heading by its place ("#toc_2", as the preview names headings) leads to that heading of
// this conversion ("link://p<generation>_toc_2"); other links are the renderer's own (the context's
// html_link).
int kpl_rndr_pdf_link(hoedown_buffer *ob, const hoedown_buffer *content, const hoedown_buffer *link,
                      const hoedown_buffer *title, const hoedown_renderer_data *data);

// Evernote.
void kpl_toc_evernote_header(hoedown_buffer *ob, const hoedown_buffer *content, int level,
                             const hoedown_renderer_data *data);
int kpl_rndr_evernote_highlight(hoedown_buffer *ob, const hoedown_buffer *content, const hoedown_renderer_data *data);
void kpl_rndr_evernote_header(hoedown_buffer *ob, const hoedown_buffer *content, int level,
                              const hoedown_renderer_data *data);
void kpl_rndr_evernote_footnotes(hoedown_buffer *ob, const hoedown_buffer *content, const hoedown_renderer_data *data);
void kpl_rndr_evernote_footnote_def(hoedown_buffer *ob, const hoedown_buffer *content, unsigned int num,
                                    const hoedown_renderer_data *data);
int kpl_rndr_evernote_footnote_ref(hoedown_buffer *ob, unsigned int num, const hoedown_renderer_data *data);
void kpl_rndr_evernote_table(hoedown_buffer *ob, const hoedown_buffer *content, const hoedown_renderer_data *data);
void kpl_rndr_evernote_table_row(hoedown_buffer *ob, const hoedown_buffer *content, const hoedown_renderer_data *data);
void kpl_rndr_evernote_table_cell(hoedown_buffer *ob, const hoedown_buffer *content, hoedown_table_flags flags,
                                  const hoedown_renderer_data *data);
void kpl_rndr_evernote_blockquote(hoedown_buffer *ob, const hoedown_buffer *content, const hoedown_renderer_data *data);
int kpl_rndr_evernote_codespan(hoedown_buffer *ob, const hoedown_buffer *text, const hoedown_renderer_data *data);
void kpl_rndr_evernote_hrule(hoedown_buffer *ob, const hoedown_renderer_data *data);
int kpl_rndr_evernote_link(hoedown_buffer *ob, const hoedown_buffer *content, const hoedown_buffer *link,
                           const hoedown_buffer *title, const hoedown_renderer_data *data);
