// A test mode of the desktop heap: allocations fail on purpose, so that a
// test can show a caller survives a failure at every allocation it makes.
//
// Only allocations made on the thread that armed the mode are counted and
// failed (HeapAlignedAlloc and every form of global operator new alike), so
// threads of the platform that happen to run are left alone.
#pragma once

extern "C" {

// From now on the thread's nth allocation (1: the next one) fails; with
// fromThenOn every later one fails too. n = ULONG_MAX only counts. n = 0 ends
// the mode and keeps the counts below.
void HeapFailAllocation(unsigned long n, bool fromThenOn);
// Allocations the thread asked for since the mode was last armed.
unsigned long HeapAllocationsCounted(void);
// Whether an allocation was failed since the mode was last armed.
bool HeapFailureInjected(void);

}  // extern "C"
