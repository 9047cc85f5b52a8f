#include "driver/huge_page_heap.h"
#include "driver/vexa_gl.h"

int main(int argc, char** argv) {
  use_huge_pages_for_the_heap();
  return run_main(argc, argv);
}
