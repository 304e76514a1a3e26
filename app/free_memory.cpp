/*
 * Releases free heap to the system through glibc's malloc_trim; without glibc it does nothing.
 */
#include "app/free_memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tollenby {

void ReturnFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace tollenby
