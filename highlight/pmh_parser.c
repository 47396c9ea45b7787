/* Markdown highlighting parser: character buffer, runs, mapping, results. */
#include "pmh_parser.h"

#include <string.h>

static const char *const pmh_kind_names[pmh_NUM_LANG_TYPES] = {
    "LINK", "AUTO_LINK_URL", "AUTO_LINK_EMAIL", "IMAGE", "CODE", "HTML", "HTML_ENTITY",
    "EMPH", "STRONG", "MARK", "LIST_BULLET", "LIST_ENUMERATOR", "COMMENT",
    "H1", "H2", "H3", "H4", "H5", "H6", "BLOCKQUOTE", "VERBATIM", "HTMLBLOCK", "HRULE",
    "REFERENCE", "NOTE", "STRIKE",
};

pmh_element_kind pmh_element_kind_by_name(const char *name)
{
    if (name == NULL)
        return pmh_NO_TYPE;
    for (int i = 0; i < pmh_NUM_LANG_TYPES; i++) {
        if (strcmp(name, pmh_kind_names[i]) == 0)
            return (pmh_element_kind)i;
    }
    return pmh_NO_TYPE;
}

const char *pmh_element_kind_name(pmh_element_kind kind)
{
    if ((unsigned)kind >= pmh_NUM_LANG_TYPES)
        return NULL;
    return pmh_kind_names[kind];
}
