// The settings file's capability block: a fixed-layout, big-endian record of the capability
// values that make up the user's choices, in the data fork of the settings file of the driver
// preferences folder.
//
// The controller fills a block in host order from the capability store and applies one back
// (the multi-photo mode also snapshots settings so); the byte-order conversions turn such a
// block into the file's order and back, field by field, from the layout tables below.
//
// The data fork is replaced whole or not at all: the block is written to a file beside it and
// renamed into place, so the resource fork (alert flags, window records) is never touched. A
// block that cannot be used (too short, of another kind or version, or damaged) is copied
// aside under the settings file's name with ".damaged" added, the data fork is emptied and the
// defaults stay.
#pragma once

#include "toolbox/Files.h"
#include "toolbox/MacTypes.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace fv::settings {

constexpr uint32_t kCapBlockSignature = 0x53434454; // 'SCDT'
constexpr uint32_t kCapBlockVersion = 16;
// The controller's block, and the block with the film controller's part after it.
constexpr uint32_t kCapBlockSize = 1660;
constexpr uint32_t kFilmCapBlockSize = 2996;
// The film part begins with this marker (-255).
constexpr uint32_t kFilmPartOffset = 1660;
constexpr uint32_t kFilmPartMarker = 0xFFFFFF01;

// Sizes of the compound fields.
constexpr uint32_t kFileSpecFieldSize = 70;
constexpr uint32_t kProfileFieldSize = 640;
// A profile record keeps its names and location as they are and its 128-byte profile header
// after them.
constexpr uint32_t kProfileHeaderOffset = 512;

enum class ECapField : uint8_t {
    kLong,     // one 32-bit value
    kFixed,    // a TWAIN fixed-point value: 16-bit whole part, then 16-bit fraction
    kFileSpec, // 16-bit volume, 32-bit parent folder id, 64-byte name
    kProfile,  // a colour-matching profile record
};

struct SCapField {
    uint32_t offset;
    uint32_t capID;
    ECapField kind;
};

// The controller's fields (after the signature and the version) and the film part's fields
// (after its marker), in the order they are applied.
std::span<const SCapField> BaseCapFields();
std::span<const SCapField> FilmCapFields();

// Copies the current values of the fields from the capability store into `block`.
void StoreCapFields(std::span<const SCapField> fields, uint8_t* block);
// Sets the capability store's values from the fields of `block`.
void ApplyCapFields(std::span<const SCapField> fields, const uint8_t* block);
// Converts the fields of `block` in place: from the file's order to the host's, or back.
void SwapCapFields(std::span<const SCapField> fields, uint8_t* block, bool toHost);

// One 32-bit value, one fixed-point value and one profile record, in place.
void Long_SwapBigToHost(uint8_t* field);
void Long_SwapHostToBig(uint8_t* field);
void Fix32_SwapBigToHost(uint8_t* field);
void Fix32_SwapHostToBig(uint8_t* field);
void CmmSwapBigToHost(uint8_t* record);
void CmmSwapHostToBig(uint8_t* record);

// A 32-bit value of a block in host order.
uint32_t HostLong(const uint8_t* block, uint32_t offset);
void SetHostLong(uint8_t* block, uint32_t offset, uint32_t value);

// Replaces the data fork of `file` with `size` bytes, whole or not at all; the file need not
// exist yet.
OSErr ReplaceDataFork(const FSSpec& file, const void* data, size_t size);
// Copies the data fork of `file` aside (replacing an earlier copy) and empties it.
OSErr SetAsideDataFork(const FSSpec& file);
// The suffix of the set-aside copy.
constexpr const char* kSetAsideSuffix = ".damaged";

} // namespace fv::settings
