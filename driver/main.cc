#include "driver/huge_page_heap.h"
#include "driver/vexa_gl.h"
#include "util/console.h"
#include "util/pending_files.h"

int main(int argc, char** argv) {
  use_huge_pages_for_the_heap();
  // A run stopped by a signal takes its temporary files with it.
  remove_pending_files_on_signals();
  // Every way out checks that the report on standard output was written whole.
  end_process(run_main(argc, argv));
}
