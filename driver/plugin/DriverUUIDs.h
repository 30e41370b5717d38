// The three identifiers of the driver plug-in, shared by the plug-in and by every program that
// loads it (the data source and the button monitor): the plug-in type, its one factory and the
// driver interface. The plug-in's Info.plist is generated from the two strings below as well.
#pragma once

#include "cf/CFUUID.h"

#include <cstddef>

constexpr char kDriverPlugInTypeUUIDString[] = "E94C7E55-DCEC-4816-8F05-2FA526587AB5";
constexpr char kDriverFactoryUUIDString[] = "3E10BBE4-DA41-478B-A83C-8EBACBAD67C3";
constexpr char kDriverInterfaceUUIDString[] = "0FDCE109-A6EC-4FF0-A0DE-A65A21B083F0";

namespace fv::driver {

// The bytes of an identifier written as "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX".
constexpr CFUUIDBytes UUIDBytesFromString(const char (&text)[37]) {
    UInt8 b[16] = {};
    size_t n = 0;
    int high = -1;
    for (size_t i = 0; i < 36; ++i) {
        char c = text[i];
        if (c == '-')
            continue;
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c - 'a' + 10;
        if (high < 0) {
            high = d;
        } else {
            b[n++] = UInt8(high * 16 + d);
            high = -1;
        }
    }
    return CFUUIDBytes{b[0], b[1], b[2],  b[3],  b[4],  b[5],  b[6],  b[7],
                       b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]};
}

constexpr CFUUIDBytes kDriverPlugInTypeUUIDBytes = UUIDBytesFromString(kDriverPlugInTypeUUIDString);
constexpr CFUUIDBytes kDriverFactoryUUIDBytes = UUIDBytesFromString(kDriverFactoryUUIDString);
constexpr CFUUIDBytes kDriverInterfaceUUIDBytes = UUIDBytesFromString(kDriverInterfaceUUIDString);

// The identifiers as constant UUID objects (alive for the whole process; never released).
inline CFUUIDRef ConstantUUID(const CFUUIDBytes& b) {
    return CFUUIDGetConstantUUIDWithBytes(
        kCFAllocatorDefault, b.byte0, b.byte1, b.byte2, b.byte3, b.byte4, b.byte5, b.byte6, b.byte7,
        b.byte8, b.byte9, b.byte10, b.byte11, b.byte12, b.byte13, b.byte14, b.byte15);
}
inline CFUUIDRef DriverPlugInTypeUUID() {
    return ConstantUUID(kDriverPlugInTypeUUIDBytes);
}
inline CFUUIDRef DriverFactoryUUID() {
    return ConstantUUID(kDriverFactoryUUIDBytes);
}
inline CFUUIDRef DriverInterfaceUUID() {
    return ConstantUUID(kDriverInterfaceUUIDBytes);
}

} // namespace fv::driver
