// Asking the kernel to back a large sample buffer with huge pages: filling
// hundreds of megabytes page by page costs more than decoding into them.
#pragma once

#include <cstddef>

namespace tandro {

// Advises huge pages for the whole 2 MiB pages inside [data, data + bytes).
// Only advice: does nothing where unsupported or for small buffers.
void adviseHugePages(void* data, size_t bytes);

} // namespace tandro
