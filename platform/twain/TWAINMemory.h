// TWAIN memory blocks by the Linux convention: a zero-filled block from calloc whose handle is
// also its address (locking answers the handle itself) and which is freed with free.
//
// Blocks made here are remembered with their size until DisposeBlock frees them, so that a
// container a host sends back can be checked against the size it was allocated with. Memory
// of any other allocator has no known size.
#pragma once

#include "twain/TWAIN.h"

namespace fv::twain {

// The size reported for a block this module did not allocate.
constexpr TW_UINT32 kUnknownBlockSize = 0xFFFFFFFFu;

// A zero-filled block of `size` bytes (a zero size gives a one-byte block); null when memory
// is short.
TW_HANDLE NewBlock(TW_UINT32 size);
// Frees a block; null does nothing. Blocks of other allocators must not be passed.
void DisposeBlock(TW_HANDLE block);
// The size NewBlock was asked for, or kUnknownBlockSize for a block it did not make.
TW_UINT32 BlockSize(TW_HANDLE block);

} // namespace fv::twain
