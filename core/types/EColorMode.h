// The colour mode of a scan and the predicates over it and over the film type.
#pragma once

enum EColorMode {
    kBlackWhiteMode = 0,
    kGray8Mode = 1,
    kGray16Mode = 2,
    kColor8Mode = 3,
    kColor8AltMode = 4,
    kColor16Mode = 5,
};

constexpr bool IsColorMode(EColorMode mode) {
    return mode == kColor8Mode || mode == kColor8AltMode || mode == kColor16Mode;
}
constexpr bool IsGrayMode(EColorMode mode) {
    return mode == kGray8Mode || mode == kGray16Mode;
}
constexpr bool IsBackWhiteMode(EColorMode mode) {
    return mode == kBlackWhiteMode;
}
constexpr bool Is16bitMode(EColorMode mode) {
    return mode == kGray16Mode || mode == kColor16Mode;
}
// Film types 0 and 2 are negatives.
constexpr bool IsNegativeFilm(unsigned long filmType) {
    return filmType == 0 || filmType == 2;
}
