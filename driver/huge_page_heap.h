// Huge pages for the process's large memory. Linked into the tool alone: the unit replaces the
// global operator new and delete, which in a library would change every program linking it.
#ifndef VEXA_DRIVER_HUGE_PAGE_HEAP_H_
#define VEXA_DRIVER_HUGE_PAGE_HEAP_H_

/// Makes the heap grow in large steps and, from here on, marks every growth of the heap and every
/// separately mapped block of at least 2 MiB for huge pages before the caller touches it; a second
/// thread faults such blocks, and the heap's growths after its first, in ahead of use. Call it
/// once, first in main. Does nothing in sanitizer builds, whose runtime owns the allocator.
void use_huge_pages_for_the_heap();

/// Whether use_huge_pages_for_the_heap() does anything in this build.
bool huge_page_heap_is_built();

#endif  // VEXA_DRIVER_HUGE_PAGE_HEAP_H_
