// Handing freed memory back to the system.
#pragma once

namespace tollenby {

// The C library keeps freed heap pages for reuse; after a list of millions of keywords or rows has
// gone, the process would otherwise stay as large as it was. Takes some milliseconds.
void ReturnFreedMemory();

}  // namespace tollenby
