/*
 * Turns the settings text into the parameter record that the film search reads. Lists pair each
 * key with the address and type of its field, and the parser looks up every line's key first among
 * the plain settings, then among the counted sections, then among the guide tables. Sections and
 * guides read their own following lines from the same reader, so the position in the file matters
 * there. Unknown keys are passed over, but a value that cannot be stored refuses the whole file.
 * Parsing fills a copy, which replaces the caller's record only at the end.
 */
#include "imaging/regions/film/CapsParameter.h"

#include "imaging/regions/SettingsFile.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

using fv::regions::CSettingsLineReader;
using fv::regions::SplitSettingsTokens;

namespace {

// The one record of the process. CAPS2_Initialize fills it and CAPS2_GetParam hands it out; no
// lock guards it.
CapsParameter sParam{};

constexpr size_t kFirstLineLimit = 4096; // bytes per read, terminator included
constexpr size_t kLineLimit = 1024;

enum class EValue {
    Integer,
    Real,
    IntegerAsReal, // written as an integer, kept as a double
};

// The pointer has no type of its own, so `kind` must match the field: Integer points to an
// int32_t, the other two to a double. Store casts by it.
struct SSetting {
    std::string key;
    EValue kind;
    void* field;
};

// The typed adders are what keeps kind and pointer in step. The list holds addresses inside a
// CapsParameter and must not outlive that record.
class CSettingList {
public:
    void Int(std::string key, int32_t& field) {
        mList.push_back({std::move(key), EValue::Integer, &field});
    }
    void Real(std::string key, double& field) {
        mList.push_back({std::move(key), EValue::Real, &field});
    }
    void IntAsReal(std::string key, double& field) {
        mList.push_back({std::move(key), EValue::IntegerAsReal, &field});
    }
    // The suffixes complete the key: FilmGuideRect with ".r" is read into `right` as it stands.
    // The third and fourth numbers are therefore coordinates, not a width and a height.
    void Rect(const std::string& name, CapsRect& r, const char* l, const char* t, const char* rt,
              const char* b) {
        Int(name + l, r.left);
        Int(name + t, r.top);
        Int(name + rt, r.right);
        Int(name + b, r.bottom);
    }
    void Sides(const std::string& name, CapsRect& r) {
        Rect(name, r, ".left", ".top", ".right", ".bottom");
    }
    void Corners(const std::string& name, CapsRect& r) { Rect(name, r, ".x", ".y", ".r", ".b"); }
    // The first match wins, so a key added twice would leave its second field without a value. The
    // pointer is good as long as the list lives and nothing more is added.
    const SSetting* Find(std::string_view key) const {
        for (const SSetting& s : mList)
            if (s.key == key)
                return &s;
        return nullptr;
    }

private:
    std::vector<SSetting> mList;
};

// Which keys each edge-search set has in the file.
enum ESnakesKeys : unsigned {
    // The file's MinDiff goes into the MaxDiff field, the one SnakesMount compares with. It must
    // not be combined with kMinDiff, as both use the same key.
    kMinDiffAsMaxDiff = 1,
    kMinDiff = 2,
    kMaxDiff = 4,
    kRatios = 8,
};

void AddSnakes(CSettingList& list, const std::string& name, SnakesParameter& p, unsigned keys) {
    if (keys & kMinDiffAsMaxDiff)
        list.IntAsReal(name + "MinDiff", p.MaxDiff);
    if (keys & kMinDiff)
        list.Int(name + "MinDiff", p.MinDiff);
    if (keys & kMaxDiff)
        list.Real(name + "MaxDiff", p.MaxDiff);
    if (keys & kRatios) {
        list.Real(name + "RatioX", p.RatioX);
        list.Real(name + "RatioY", p.RatioY);
    }
    // These six keys belong to every set, whatever the flags say.
    list.Int(name + "Xrange", p.Xrange);
    list.Int(name + "Yrange", p.Yrange);
    list.Int(name + "LeftAdjust", p.LeftAdjust);
    list.Int(name + "RightAdjust", p.RightAdjust);
    list.Int(name + "TopAdjust", p.TopAdjust);
    list.Int(name + "BottomAdjust", p.BottomAdjust);
}

// The film format has no key in the file; CAPS2_ReadSettings sets it.
void AddLength(CSettingList& list, const std::string& name, FilmLength& length) {
    list.Int(name + ".film_min_length", length.film_min_length);
    list.Int(name + ".film_max_length", length.film_max_length);
    list.Int(name + ".film_length", length.film_length);
}

// The keys that stand on a line of their own (counted sections and guide tables apart).
CSettingList LineSettings(CapsParameter& p) {
    // Nothing is read here. The list only ties names to fields of this `p`, so it has to be built
    // for the same record that the parser fills.
    CSettingList s;
    s.Int("Scanner", p.Scanner);
    s.Int("Debug_flag", p.Debug_flag);
    s.Int("FilmGuideNumber", p.FilmGuideNumber);
    s.Corners("FilmGuideRectNo", p.FilmGuideRectNo);
    s.Int("FilmGuideTHNo", p.FilmGuideTHNo);
    s.Corners("FilmGuideRect", p.FilmGuideRect);
    s.Int("FilmGuideTH", p.FilmGuideTH);
    s.Corners("FilmGuide2Rect", p.FilmGuide2Rect);
    s.Int("FilmGuide2TH", p.FilmGuide2TH);
    s.Int("MountFAULuminance", p.MountFAULuminance);
    s.Int("MountLengthX", p.MountLengthX);
    s.Int("MountLengthY", p.MountLengthY);
    s.Sides("Film4X5", p.Film4X5);
    s.Sides("Blowne4X5SET", p.Blowne4X5SET);
    s.Real("SleeveFilmguideMaxDiff", p.SleeveFilmguideMaxDiff);
    s.Int("SleeveFilmguideXadjust", p.SleeveFilmguideXadjust);
    s.Int("SleeveFilmguideYadjust", p.SleeveFilmguideYadjust);
    s.Int("SleeveFilmguideLuminanceX", p.SleeveFilmguideLuminanceX);
    s.Int("SleeveFilmguideLuminanceY", p.SleeveFilmguideLuminanceY);
    s.Int("SleeveFilmguideRangeX", p.SleeveFilmguideRangeX);
    s.Int("SleeveFilmguideRangeY", p.SleeveFilmguideRangeY);
    s.Int("SleeveFilmguideBottom", p.SleeveFilmguideBottom);
    s.Real("SleeveFilmguideRatio", p.SleeveFilmguideRatio);
    s.Int("SleeveFilmGuideBlackMylar", p.SleeveFilmGuideBlackMylar);
    // Both divider sets use the same four endings, joined without a dot, as in
    // PosDividerParamStartRatio.
    for (auto [name, d] :
         {std::pair<const char*, DividerParameter*>{"PosDividerParam", &p.PosDividerParam},
          {"NegDividerParam", &p.NegDividerParam}}) {
        s.Real(std::string(name) + "StartRatio", d->StartRatio);
        s.Real(std::string(name) + "EndRatio", d->EndRatio);
        s.Int(std::string(name) + "NonBinarizeTh", d->NonBinarizeTh);
        s.Int(std::string(name) + "Difference", d->Difference);
    }
    AddLength(s, "Sleeve35Full", p.Sleeve35Full);
    AddLength(s, "Sleeve35Half", p.Sleeve35Half);
    AddLength(s, "Blowne45", p.Blowne45);
    AddLength(s, "Blowne60", p.Blowne60);
    AddLength(s, "Blowne70", p.Blowne70);
    AddLength(s, "Blowne80", p.Blowne80);
    AddLength(s, "Blowne90", p.Blowne90);
    AddLength(s, "Blowne120", p.Blowne120);
    // The keys share their prefix with the film area: Film4X5.left belongs to the rectangle,
    // Film4X5.film_length to this separate field.
    AddLength(s, "Film4X5", p.Film4X5Length);
    s.Int("EstimateNPR", p.EstimateNPR);
    s.Int("EstimateNPG", p.EstimateNPG);
    s.Int("EstimateNPB", p.EstimateNPB);
    s.Int("EstimateWidth", p.EstimateWidth);
    s.Int("EstimateLength", p.EstimateLength);
    s.Int("DetectLength", p.DetectLength);
    s.Int("DetectLuminance", p.DetectLuminance);
    s.Int("DetectN_Diff", p.DetectN_Diff);
    s.Int("DetectN_Min", p.DetectN_Min);
    s.Real("DetectN_Ratio1", p.DetectN_Ratio1);
    s.Real("DetectN_Ratio2", p.DetectN_Ratio2);
    s.Real("DetectN_Ratio3", p.DetectN_Ratio3);
    s.Int("DetectP_Diff", p.DetectP_Diff);
    s.Int("DetectP_Min", p.DetectP_Min);
    s.Real("DetectP_Ratio1", p.DetectP_Ratio1);
    s.Real("DetectP_Ratio2", p.DetectP_Ratio2);
    s.Real("DetectP_Ratio3", p.DetectP_Ratio3);
    // The flags follow what each set has in the file: the mount set its renamed MinDiff, the
    // negative sets MinDiff and two ratios, the positive sets MaxDiff.
    AddSnakes(s, "MountSleeveSnakes", p.MountSleeveSnakes, kMinDiffAsMaxDiff);
    AddSnakes(s, "NegaSleeveSnakes", p.NegaSleeveSnakes, kMinDiff | kRatios);
    AddSnakes(s, "PosiSleeveSnakes", p.PosiSleeveSnakes, kMaxDiff);
    AddSnakes(s, "BlowneNegSleeveSnakes", p.BlowneNegSleeveSnakes, kMinDiff | kRatios);
    AddSnakes(s, "BlownePosSleeveSnakes", p.BlownePosSleeveSnakes, kMaxDiff);
    s.Int("NegaSleeveSnakesPanoLength", p.NegaSleeveSnakesPano.Length);
    s.Int("NegaSleeveSnakesPanoMean", p.NegaSleeveSnakesPano.Mean);
    s.Real("NegaSleeveSnakesPanoSigma", p.NegaSleeveSnakesPano.Sigma);
    s.Int("NegaSleeveSnakesPanoRangeS", p.NegaSleeveSnakesPano.RangeS);
    s.Int("NegaSleeveSnakesPanoRangeE", p.NegaSleeveSnakesPano.RangeE);
    return s;
}

// A counted section: its count key, its table size, how many lines make one entry and the
// keys of entry k.
struct SSection {
    const char* countKey;
    int32_t CapsParameter::*count;
    int32_t maxEntries;
    // Counts lines of the file, not keys found, so it has to change together with the entry
    // function when a key is added.
    int linesPerEntry;
    CSettingList (*entry)(CapsParameter&, int);
};

// The keys carry no number. Which entry a line belongs to follows from its place in the section,
// and a new list is built for each k.
CSettingList DebugEntry(CapsParameter& p, int k) {
    CSettingList s;
    s.Corners("DebugRect", p.DebugRect[k]);
    s.Int("DebugType1", p.DebugType1[k]);
    s.Int("DebugType3", p.DebugType3[k]);
    return s;
}
// Only the centre of a slot is in the file; DetectMount works out the sides from the two mount
// lengths.
CSettingList MountEntry(CapsParameter& p, int k) {
    CSettingList s;
    s.Int("Mount.x", p.Mount[k].left);
    s.Int("Mount.y", p.Mount[k].top);
    return s;
}
CSettingList SleeveEntry(CapsParameter& p, int k) {
    CSettingList s;
    s.Sides("Sleeve", p.Sleeve[k]);
    return s;
}
CSettingList BlowneEntry(CapsParameter& p, int k) {
    CSettingList s;
    s.Sides("Blowne", p.Blowne[k]);
    return s;
}

const SSection kSections[] = {
    {"DebugNumber", &CapsParameter::DebugNumber, kDebugRects, 6, DebugEntry},
    {"MountNumber", &CapsParameter::MountNumber, kMountSlots, 2, MountEntry},
    {"SleeveNumber", &CapsParameter::SleeveNumber, kHolderAreas, 4, SleeveEntry},
    {"BlowneNumber", &CapsParameter::BlowneNumber, kHolderAreas, 4, BlowneEntry},
};

// The order is part of the meaning: the index becomes the template number, which DetectFilmGuide
// translates into a holder kind.
const char* const kGuideKeys[kGuideTemplates] = {"FilmGuideSleeve135", "FilmGuideMount135",
                                                 "FilmGuideSleeve120", "FilmGuideLarge"};

bool Store(const SSetting& s, std::string_view value) {
    switch (s.kind) {
    case EValue::Integer:
        return fv::regions::ParseSettingsInteger(value, *static_cast<int32_t*>(s.field));
    case EValue::Real:
        return fv::regions::ParseSettingsReal(value, *static_cast<double*>(s.field));
    // The number goes through a temporary because the integer parser cannot write into a double; a
    // failed parse leaves the field alone.
    case EValue::IntegerAsReal: {
        int32_t v = 0;
        if (!fv::regions::ParseSettingsInteger(value, v))
            return false;
        *static_cast<double*>(s.field) = v;
        return true;
    }
    }
    return false;
}

// The key and value of a line; false for a comment or a line without both.
bool KeyAndValue(std::string_view line, std::string_view& key, std::string_view& value) {
    // Only a '#' in the very first column makes a comment.
    if (!line.empty() && line[0] == '#')
        return false;
    const auto tokens = SplitSettingsTokens(line, 2);
    // A key without a value is skipped rather than refused, so its field keeps what it had.
    if (tokens.size() < 2)
        return false;
    key = tokens[0];
    value = tokens[1];
    return true;
}

class CSettingsParser {
public:
    CSettingsParser(FILE* stream, CapsParameter& p)
        : mReader(stream), mParam(p), mLine(LineSettings(p)) {}

    // False when the file is refused.
    bool Run() {
        // The larger limit holds for the first read alone.
        size_t limit = kFirstLineLimit;
        while (mReader.ReadLine(limit)) {
            limit = kLineLimit;
            std::string_view key, value;
            if (!KeyAndValue(mReader.Line(), key, value))
                continue;
            // Plain settings come first, and a match ends the work on the line. A key that none of
            // the three lookups knows falls through without effect.
            if (const SSetting* s = mLine.Find(key)) {
                if (!Store(*s, value))
                    return false;
                continue;
            }
            if (const SSection* section = FindSection(key)) {
                if (!ReadSection(*section, value))
                    return false;
                continue;
            }
            for (int g = 0; g < kGuideTemplates; ++g) {
                if (key == kGuideKeys[g] && !ReadGuide(g, value))
                    return false;
            }
        }
        return true;
    }

private:
    static const SSection* FindSection(std::string_view key) {
        for (const SSection& s : kSections)
            if (key == s.countKey)
                return &s;
        return nullptr;
    }

    bool ReadSection(const SSection& section, std::string_view value) {
        int32_t n = 0;
        // The count is checked before any entry is touched, because k indexes a table of
        // maxEntries. Zero is allowed and reads no further line.
        if (!fv::regions::ParseSettingsInteger(value, n) || n < 0 || n > section.maxEntries)
            return false;
        mParam.*section.count = n;
        for (int k = 0; k < n; ++k) {
            const CSettingList entry = section.entry(mParam, k);
            // Every entry uses up exactly its number of lines. MountNumber 3 takes the next 6
            // lines, and a comment or an unknown key among them takes the place of a setting.
            // Within an entry the keys may come in any order.
            for (int line = 0; line < section.linesPerEntry; ++line) {
                if (!mReader.ReadLine(kLineLimit))
                    return false; // the file ends inside the section
                std::string_view key, v;
                if (!KeyAndValue(mReader.Line(), key, v))
                    continue;
                if (const SSetting* s = entry.Find(key); s && !Store(*s, v))
                    return false;
            }
        }
        return true;
    }

    // n hexadecimal bytes on the next line, two digits and a separator each.
    bool ReadGuide(int g, std::string_view value) {
        int32_t n = 0;
        if (!fv::regions::ParseSettingsInteger(value, n) || n < 1 || n > kGuideTemplateBytes)
            return false;
        // Three bytes per value are just enough: four values such as 0a 1b 2c 3d need 11
        // characters and the terminator, which makes 12.
        if (!mReader.ReadLine(size_t(3) * size_t(n)))
            return false;
        const auto tokens = SplitSettingsTokens(mReader.Line(), size_t(n));
        // Too few values refuse the file; no more than n are asked for.
        if (tokens.size() < size_t(n))
            return false;
        for (int32_t i = 0; i < n; ++i) {
            uint32_t byte = 0;
            if (!fv::regions::ParseSettingsHex(tokens[size_t(i)], byte))
                return false;
            mParam.FilmGuide[g][i] = uint8_t(byte & 0xff);
        }
        // The length is what BuildMask goes by, so bytes left over from a longer earlier template
        // do no harm.
        mParam.FilmGuideLength[g] = n;
        return true;
    }

    CSettingsLineReader mReader;
    CapsParameter& mParam;
    CSettingList mLine;
};

} // namespace

// The reference is to the live record: a later CAPS2_Initialize changes what its holder sees.
CapsParameter& CAPS2_GetParam() {
    return sParam;
}

int CAPS2_ReadSettings(FILE* stream, CapsParameter& param) {
    // Cleared in the caller's record itself, before the copy, so the flag is 0 even after a
    // refused file. Otherwise a file without the key would inherit the old flag, and
    // DetectFilmGuide would go on returning kHolderDebug. Other keys missing from the file do keep
    // their earlier values, since the copy starts from the record.
    param.Debug_flag = 0;
    // Read into a copy, so that a refused file leaves the record as it was.
    auto work = std::make_unique<CapsParameter>(param);
    // The formats are set again on each read because no key supplies them.
    work->Sleeve35Full.film_format = kFormat35Full;
    work->Sleeve35Half.film_format = kFormat35Half;
    work->Blowne45.film_format = kFormat120_645;
    work->Blowne60.film_format = kFormat120_66;
    work->Blowne70.film_format = kFormat120_67;
    work->Blowne80.film_format = kFormat120_68;
    work->Blowne90.film_format = kFormat120_69;
    work->Blowne120.film_format = kFormat120_612;
    work->Film4X5Length.film_format = kFormat35Full;
    CSettingsParser parser(stream, *work);
    if (!parser.Run())
        return 1;
    // Reached only after the last line was accepted, so the caller never gets a half-read file.
    param = *work;
    return 0;
}

// The result is 1 both for a file that does not open and for one that is refused. The flag is
// cleared here as well, because the early return never gets to CAPS2_ReadSettings.
int CAPS2_Initialize(FSSpec* file) {
    sParam.Debug_flag = 0;
    fv::regions::StSettingsStream stream(FSp_fopen(file, "rt"));
    if (!stream)
        return 1;
    return CAPS2_ReadSettings(stream.Get(), sParam);
}
