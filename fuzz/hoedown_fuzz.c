/* libFuzzer target: any bytes through the parser, the HTML and TOC renderers and SmartyPants.
 * The first two bytes choose the extension flags and the render flags. */
#include "hoedown/buffer.h"
#include "hoedown/document.h"
#include "hoedown/html.h"

#include <stddef.h>
#include <stdint.h>

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	unsigned int extensions = 0x7BFF;
	int render_flags = 0x1C;
	hoedown_renderer_callbacks *renderer, *toc;
	hoedown_document *doc;
	hoedown_buffer *out, *smart;

	if (size >= 2) {
		extensions = ((unsigned int)data[0] << 7 | data[1]) & 0x7BFF;
		render_flags = data[1] & 0x3F;
		data += 2;
		size -= 2;
	}

	renderer = hoedown_html_renderer_create(render_flags, 6);
	doc = hoedown_document_new(renderer, extensions, 16);
	out = hoedown_buffer_create(64);
	hoedown_document_render(doc, out, data, size);
	smart = hoedown_buffer_create(64);
	hoedown_smartypants_render(smart, out->data, out->size);
	hoedown_buffer_free(smart);
	hoedown_buffer_free(out);
	hoedown_document_destroy(doc);
	hoedown_html_renderer_destroy(renderer);

	toc = hoedown_html_toc_renderer_create(6);
	doc = hoedown_document_new(toc, extensions, 16);
	out = hoedown_buffer_create(64);
	hoedown_document_render(doc, out, data, size);
	hoedown_buffer_free(out);
	hoedown_document_destroy(doc);
	hoedown_html_renderer_destroy(toc);
	return 0;
}
