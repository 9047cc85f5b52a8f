#include <malloc.h>

#include "driver/vexa_gl.h"

int main(int argc, char** argv) {
  // A run allocates large temporaries and frees them while the graph grows. Blocks up to 32 MiB come
  // from the heap, and freed memory stays with the process for the next allocation, instead of going
  // back to the kernel and being faulted in again page by page (a tenth to a fifth of a run's time).
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  return run_main(argc, argv);
}
