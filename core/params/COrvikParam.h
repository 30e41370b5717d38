// The image-processing parameter file ("FVIPPDEF"): read whole into memory once per use of
// the data source and shared by reference count. The file is a little-endian container of
// module blocks, each holding one sub-block per scanner product; the readers of the modules
// (automatic tone, the filters, the infrared and backlight libraries) find their own blocks.
#pragma once

#include "core/runtime/CRefCount.h"

#include <cstdint>

// Container layout.
constexpr char kParamFileMagic[8] = {'F', 'V', 'I', 'P', 'P', 'D', 'E', 'F'};
constexpr uint32_t kParamFileVersion = 0x10000;
constexpr uint32_t kParamFileHeaderSize = 32;
constexpr uint32_t kParamModuleRowSize = 16;
constexpr char kParamModuleTag[8] = {'I', 'P', 'P', 'B', ' ', ' ', ' ', ' '};
constexpr uint32_t kParamModuleHeaderSize = 32;
constexpr uint32_t kParamProductRowSize = 32;

// Results of ReadParamFile besides the file system's own.
enum : short {
    kParamFileBadMagic = -1,
    kParamFileNoMemory = -2,
    kParamFileShortRead = -3,
};

// The whole file in a kNewPtr block that belongs to the caller (kDisposePtr), or null. Without
// a controller it answers null and leaves both outputs alone; otherwise *err is 0 or the
// failure (the file system's error, -1 wrong magic, -2 no memory, -3 file shorter than its
// header says or a stated size below the header's 32 bytes) and *size the size the header
// states.
char* ReadParamFile(unsigned long* size, short* err);

// The shared copy: the first holder reads the file, the last one frees it.
class COrvikParam {
public:
    COrvikParam();
    ~COrvikParam();
    COrvikParam(const COrvikParam&) = delete;
    COrvikParam& operator=(const COrvikParam&) = delete;

    static const char* GetData() { return sData; }
    static uint32_t GetDataSize() { return sDataSize; }
    static int16_t GetError() { return sErr; }

private:
    static char* sData;
    static uint32_t sDataSize;
    static int16_t sErr;
    static CRefCount sReference;
};

// A holder for the length of one operation.
class StReadParamFile {
public:
    StReadParamFile() : mParam(new COrvikParam) {}
    ~StReadParamFile() { delete mParam; }
    StReadParamFile(const StReadParamFile&) = delete;
    StReadParamFile& operator=(const StReadParamFile&) = delete;

    const char* GetData() const { return COrvikParam::GetData(); }
    uint32_t GetDataSize() const { return COrvikParam::GetDataSize(); }
    int16_t GetError() const { return COrvikParam::GetError(); }

private:
    COrvikParam* mParam;
};
