// Memory for large blocks that are written whole as they are made (an instance with its voices,
// the value arrays of its programs): in 2 MB pages where the system offers them for the asking,
// so filling a block takes one page fault per 2 MB rather than one per 4 KB. A fault costs
// microseconds and an instance fills megabytes. Never for memory meant to stay untouched until
// it plays: one touch there would bring in 2 MB at once. The memory starts at zero.
// Any thread but the audio thread.
#pragma once

#include <cstddef>

// std::bad_alloc when memory runs out.
void* allocateWholePages(std::size_t bytes);
// bytes as given to allocateWholePages.
void freeWholePages(void* pages, std::size_t bytes);
