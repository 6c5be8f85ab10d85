// The word pass written out plainly, as a visit of every entry of each
// word's directory. The fuzz target and the word pass's test hold
// mark_words, which visits only the run of entries a word names or begins,
// against it.
#pragma once

#include <vector>

#include "ztexpand.h"

/// Marks what words[1..count-1] name or begin, as mark_words does, by
/// applying mark_selection to every entry of each word's directory; a word
/// ending in "/" also reaches the directory it names. Directories are found
/// in the list or loaded and appended, as mark_words finds them. Returns
/// the records in the order the words first reached them, after the list's
/// head (the working directory).
std::vector<Directory *> reference_mark_words(char *const words[], int count);
