// Counts the program's live operator-new allocations, to show that a long loop holds memory flat.
#pragma once

// Allocations made through operator new and not yet deleted, in this test program.
long long LiveHeapAllocations();
