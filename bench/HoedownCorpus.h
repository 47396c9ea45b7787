#pragma once

#include <string>

// A deterministic Markdown corpus of at least `minBytes` bytes: prose with inline markup, lists,
// task lists, tables, fenced code, quotes, headings and reference links.
std::string makeMarkdownCorpus(size_t minBytes);

// Reads the corpus file at `path` into `text`; false when it is not a readable, non-empty file.
bool readCorpusFile(const std::string &path, std::string *text);

// The corpus file named as the only argument left after the benchmark's own options (taken out
// of `argc`), or empty for the generated corpus.
std::string takeCorpusFileArgument(int &argc, char **argv);
