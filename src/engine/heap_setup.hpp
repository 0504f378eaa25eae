// How the process's heap is set up for counting: kept rather than handed back, and its first part
// in 2 MiB pages.
#pragma once

namespace nolone {

/// Sets the allocator up for counting. Process-wide, so made only where the program asks for it
/// (nolone::tune_process_heap), once, best before any thread starts; a call again sets the same
/// again, its reservation costing address space at most.
/// - Products allocate and free many long polynomials. Left to itself the allocator maps each
///   long one afresh, and the system clears every page: the heap is kept instead.
/// - Every thread allocates from the one heap, as the others' would be in separate mappings of
///   their own, given back and cleared afresh.
/// - The heap's first 768 MiB are marked for 2 MiB pages, where the system gives them on request
///   (transparent huge pages in "madvise" mode): a fault then readies 2 MiB rather than 4 KiB.
///   Untouched, the reservation costs address space only, and none is made under a limit of
///   address space or data. Past it, the heap grows in ordinary pages.
void set_up_heap();

}  // namespace nolone
