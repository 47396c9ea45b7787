#pragma once

#include <string>

// A deterministic Markdown corpus of at least `minBytes` bytes: prose with inline markup, lists,
// task lists, tables, fenced code, quotes, headings and reference links.
std::string makeMarkdownCorpus(size_t minBytes);
