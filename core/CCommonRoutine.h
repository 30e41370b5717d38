// The framework's support routines: the memory pair, folders and files of the driver data,
// resource helpers, byte order and number text.
#pragma once

#include "toolbox/MacTypes.h"

// A zero-filled block that never moves, or null when no memory is left (no message).
char* kNewPtr(long size);
// Frees a block from kNewPtr; null does nothing.
void kDisposePtr(char* block);

unsigned long swap32(unsigned long v);
unsigned short swap16(unsigned short v);
