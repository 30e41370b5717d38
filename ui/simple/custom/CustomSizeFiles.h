// The files that keep the user's own output sizes from one use to the next: one for print
// sizes, one for screen sizes, per layout language, in the folder "Data_<language>" of the
// driver preferences folder. A file is the sizes' 104-byte records back to back, big-endian,
// no header; a remainder shorter than a record after whole records is ignored, but a file
// with bytes and not one whole record is damaged.
//
// Each file is one spelling ("PCustomFile_<language>", "SCustomFile_<language>") for writing
// and reading alike, and is written whole beside its place and renamed into place. A file
// whose records cannot be sizes of ours (a name longer than its field, units that are not
// inches, centimetres or pixels, a width or height that is not a positive finite number, more
// records than the system ever writes, bytes but not one whole record) gives no sizes and is renamed to "<name>.damaged".
#pragma once

#include "toolbox/MacTypes.h"
#include "ui/simple/items/SSimItemDesc.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CSimItem;
class COutputSizeItem;

inline constexpr size_t kMaxCustomSizesPerClass = 10;
inline constexpr size_t kMaxCustomSizes = 2 * kMaxCustomSizesPerClass;

// The sizes of one class as the custom-size window hands them over (SCustomItemData).
struct SCustomItemData {
    bool changed = false;       // closed with Save
    uint32_t currentItemID = 0; // the size last added or edited, 0 when none
    std::vector<COutputSizeItem*>* printItems = nullptr;
    std::vector<COutputSizeItem*>* screenItems = nullptr;
    uint32_t currentPurpose = 0; // the class of that size, 0 when none
    std::vector<uint32_t> sameNameIDs;
};

// The first parameter of messages 3104 and 3105 (DistinguishPurpose): low 16 bits 1 when a
// saved window names a current size, high 16 bits the saved flag.
uint32_t DistinguishPurposeParam(const SCustomItemData& data);

// "PCustomFile_<language>" or "SCustomFile_<language>" for a purpose class; empty for another.
std::string CustomSizeFileName(uint32_t purposeClass, const std::string& language);

// The folder of the user's sizes for the layout language, made when missing: noErr, or the
// error of finding or making it (a language that cannot name a folder is paramErr).
OSErr CustomSizeFolder(const std::string& language, std::string& folder);

// The records of a file's contents in host order, those with id 0 left out: noErr, or
// paramErr when the contents cannot be a file of sizes (then `out` is empty).
OSErr ParseCustomSizeFile(const uint8_t* bytes, size_t size, std::vector<SAdvItemDesc>& out);

// Writes the purpose item's custom sizes (the first 20) into the two files of `folder`
// (OnSaveOutputSizeMenu): each class's file holds that class's sizes in item order, and a
// class without sizes has no file. noErr or the first error; a file that could not be
// written is left as it was.
OSErr SaveCustomSizes(const CSimItem& purpose, const std::string& folder,
                      const std::string& language);

// Replaces the custom sizes of a purpose item with those of the files
// (AppendCustomOutputSizeItem): print sizes first when the purpose is for print or either,
// then screen sizes when it is for the screen or either, each in file order. A purpose that
// is not a purpose item is left alone.
void AppendCustomSizes(CSimItem* purpose, const std::string& folder, const std::string& language);

// 0 print, 1 screen, -1 otherwise (GetCustomItemResID).
int GetCustomItemResID(const CSimItem* item, bool isPurpose);
