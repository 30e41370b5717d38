/*
 * Fills one process-wide settings record from lines of text that hold a key and a value. A table
 * of member pointers ties each key to its field and to the integer or real conversion; the reader
 * splits a line, and the store step looks the key up and writes the field. MC_GetParam returns a
 * reference to that same record, so code holding it sees newly read values at once.
 */
#include "imaging/regions/MCParam.h"

#include "imaging/regions/SettingsFile.h"

#include <array>
#include <string_view>

namespace {

MC_PARAM sParam{};

constexpr size_t kLineLimit = 1024; // bytes per read, terminator included

// Exactly one of the two member pointers is set, by Int or Real, and StoreSetting picks the
// conversion by testing which one it is.
struct SKeyField {
    std::string_view key;
    int32_t MC_PARAM::*integer;
    double MC_PARAM::*real;
};

constexpr SKeyField Int(std::string_view key, int32_t MC_PARAM::*field) {
    return {key, field, nullptr};
}
constexpr SKeyField Real(std::string_view key, double MC_PARAM::*field) {
    return {key, nullptr, field};
}

// The extent must equal the number of entries: with a larger one, the entries left over would have
// an empty key and two null member pointers.
constexpr std::array<SKeyField, 27> kKeys = {
    Int("Debug_flag", &MC_PARAM::Debug_flag),
    Int("BasisResolution", &MC_PARAM::BasisResolution),
    Real("MinAngle", &MC_PARAM::MinAngle),
    Real("MaxAngle", &MC_PARAM::MaxAngle),
    Int("NgPaper", &MC_PARAM::NgPaper),
    Int("ImagePreprocessing_edge", &MC_PARAM::ImagePreprocessing_edge),
    Int("ImagePreprocessing_bkth", &MC_PARAM::ImagePreprocessing_bkth),
    Int("ImagePreprocessing_len", &MC_PARAM::ImagePreprocessing_len),
    Int("ImagePreprocessing_defth", &MC_PARAM::ImagePreprocessing_defth),
    Int("WhiteBlack_eth", &MC_PARAM::WhiteBlack_eth),
    Int("WhiteBlack_sth", &MC_PARAM::WhiteBlack_sth),
    Int("WhiteBlack_vth", &MC_PARAM::WhiteBlack_vth),
    Int("WhiteBlack_start_edge", &MC_PARAM::WhiteBlack_start_edge),
    Int("WhiteBlack_end_edge", &MC_PARAM::WhiteBlack_end_edge),
    Int("NoiseS", &MC_PARAM::NoiseS),
    Int("MinLength", &MC_PARAM::MinLength),
    Real("MaxDiff", &MC_PARAM::MaxDiff),
    Real("WhiteTh", &MC_PARAM::WhiteTh),
    Int("Trimming_adjust", &MC_PARAM::Trimming_adjust),
    Int("Trimming_range", &MC_PARAM::Trimming_range),
    Int("Trimming_white_range", &MC_PARAM::Trimming_white_range),
    Int("Trimming_outer_th", &MC_PARAM::Trimming_outer_th),
    Int("Trimming_inner_th", &MC_PARAM::Trimming_inner_th),
    Int("Trimming_inner_range", &MC_PARAM::Trimming_inner_range),
    Int("Trimming_wf_adjust", &MC_PARAM::Trimming_wf_adjust),
    Int("Trimming_wf_range", &MC_PARAM::Trimming_wf_range),
    Int("Trimming_wf_start", &MC_PARAM::Trimming_wf_start),
};

// Keys must match exactly, including case, and an unknown key is dropped without an error. When a
// key occurs twice, the later value stays.
void StoreSetting(MC_PARAM& param, std::string_view key, std::string_view value) {
    for (const SKeyField& entry : kKeys) {
        if (entry.key != key)
            continue;
        if (entry.integer)
            param.*entry.integer = fv::regions::SettingsInteger(value);
        else
            param.*entry.real = fv::regions::SettingsReal(value);
        return;
    }
}

} // namespace

MC_PARAM& MC_GetParam() {
    return sParam;
}

void MC_ReadSettings(FILE* stream, MC_PARAM& param) {
    fv::regions::CSettingsLineReader reader(stream);
    while (reader.ReadLine(kLineLimit)) {
        const std::string_view line = reader.Line();
        // Only a # in the very first column marks a comment line.
        if (!line.empty() && line[0] == '#')
            continue;
        // A line that does not give exactly two tokens changes nothing.
        const auto tokens = fv::regions::SplitSettingsTokens(line, 2);
        if (tokens.size() == 2)
            StoreSetting(param, tokens[0], tokens[1]);
    }
}

int MC_Initialize(FSSpec* file) {
    fv::regions::StSettingsStream stream(FSp_fopen(file, "rt"));
    if (!stream)
        return 1;
    MC_ReadSettings(stream.Get(), sParam);
    return 0;
}
