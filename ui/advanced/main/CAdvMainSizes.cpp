// Resolution, the information lines and the size display, units and scale.
#include "ui/advanced/main/CAdvMain.h"

#include "classlib/LControl.h"
#include "classlib/LEditText.h"
#include "classlib/UKeyFilters.h"
#include "core/controller/CIop.h"
#include "core/messages/ShowMessage.h"
#include "core/runtime/CMessageSender.h"
#include "core/support/CCommonRoutine.h"
#include "core/support/NumberText.h"
#include "core/twain/CCapMgr.h"
#include "toolbox/Resources.h"
#include "core/twain/CCapRange.h"
#include "pipeline/device/CScanner.h"
#include "pipeline/image/CImage.h"
#include "twain/TWAIN.h"
#include "ui/advanced/main/CAdvHost.h"
#include "ui/framework/UUIKeyFilters.h"
#include "ui/main/output/COutputSizeSettings.h"
#include "ui/simple/items/COutputSizeItem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Pane text is a Pascal string: the first byte is the length and the text follows without a
// terminator. A missing pane gives empty text.
std::string PaneText(LPane* pane) {
    if (!pane)
        return {};
    Str255 p;
    pane->GetDescriptor(p);
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

// The length must fit in one byte, so longer text is cut: 300 characters leave the first 255. The
// target needs room for 256 bytes.
void PutPString(const std::string& s, StringPtr out) {
    const size_t n = std::min<size_t>(s.size(), 255);
    out[0] = static_cast<unsigned char>(n);
    std::memcpy(out + 1, s.data(), n);
}

// A value with `decimals` digits after the point, trailing zeros cut.
std::string Number(double value, short decimals) {
    Str255 text;
    DoubleToStr(value, text, decimals);
    // Zeros are cut only from a fraction, so 12.50 becomes 12.5, while a whole number such as 100
    // keeps its zeros.
    if (decimals > 0)
        CutZero(text, '.');
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

std::string ListItem(short list, short item) {
    Str255 text;
    text[0] = 0;
    GetIndString(text, list, item);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// The unit's suffix of the size captions (inches, centimetres, pixels).
std::string UnitSuffix(uint32_t units) {
    // Unit 0 takes the first string, 1 the second and any other value the third; elsewhere in
    // these methods pixels are unit 5.
    return ListItem(17085, units == 0 ? 1 : units == 1 ? 2 : 3);
}

// The range of a capability of the range kind.
bool CapRange(uint32_t id, uint32_t& minimum, uint32_t& maximum) {
    // When the capability is missing or is not a range, the outputs are left untouched, so
    // defaults set by the caller stay in force.
    auto* range = dynamic_cast<CCapRange*>(CCapMgr::GetCapability(id, false));
    if (!range)
        return false;
    minimum = range->GetMinValue();
    maximum = range->GetMaxValue();
    return true;
}

} // namespace

// --- Resolution ---------------------------------------------------------------------------

bool CAdvMain::IsValidResolution(long value, long maximum) {
    long count = 0;
    const uint32_t* list = CScanner::GetDPIList(kDefaultResValidity, count);
    if (!list || count < 1)
        return false;
    // A maximum other than -1 asks for a plain range: from the first entry of the list up to that
    // maximum, both included.
    if (maximum != -1)
        return long(list[0]) <= value && value <= maximum;
    if (value < long(list[0]))
        return false;
    // Without a maximum, values between the first two entries are free and beyond that only exact
    // entries pass. With 25, 600, 1200 and 2400, 300 and 1200 are accepted, while 800 and 2500 are
    // refused. The list must be in ascending order for this to work.
    for (long i = 2; i <= count; ++i) {
        if (value > long(list[i - 2]) && value < long(list[i - 1]) && i - 1 >= 2)
            return false;
        if (i == count && value > long(list[i - 1]))
            return false;
    }
    return true;
}

// Names the rule that the value broke: the range when a maximum is given, the list when the
// pointer is null. This matches the two ways IsValidResolution checks.
void CAdvMain::ShowResolutionError(const long* maximum) {
    long count = 0;
    const uint32_t* list = CScanner::GetDPIList(kDefaultResValidity, count);
    if (!list || count < 1)
        return;
    if (maximum) {
        uint32_t values[2] = {list[0], uint32_t(*maximum)};
        SResParam param{2, values};
        ShowMessage(kResolutionRangeErr, &param, 0, 0);
    } else {
        std::vector<uint32_t> values(list, list + count);
        SResParam param{uint32_t(count), values.data()};
        ShowMessage(kResolutionListErr, &param, 0, 0);
    }
}

long CAdvMain::GetMultiCropMaxResolution() {
    if (Cap(ICAP_LIGHTPATH) == 1)
        return CScanner::GetDPI(kDefaultResMultiCropHigh, 0);
    auto* popup = dynamic_cast<LControl*>(FindPane(kResolutionPopup));
    // SetResolutionMenu stamped the pop-up with this number when it loaded the multi-crop table.
    // Under any other stamp, or without the pop-up, the limit is 600.
    if (popup && popup->GetUserCon() == 16012)
        return CScanner::GetDPI(kDefaultResMultiCropLow, 0);
    return 600;
}

// Takes over a typed resolution. The result is true when the value was refused, and the field then
// gets the capability's value back.
bool CAdvMain::OnResolutionEdit(bool report) {
    LPane* field = FindPane(kResolutionField);
    // Empty text or text that does not start with a number counts as 0.
    const long value = std::atol(PaneText(field).c_str());
    const bool multiCrop = mHost && mHost->IsPreviewMultiCrop();
    // The value -1 tells IsValidResolution to check against the list instead of a range.
    const long maximum = multiCrop ? GetMultiCropMaxResolution() : -1;
    if (IsValidResolution(value, maximum)) {
        PutCap(ICAP_XRESOLUTION, uint32_t(value));
        PutCap(ICAP_YRESOLUTION, uint32_t(value));
        OnResolution(0, true);
        RepostSizeChecks();
        return false;
    }
    if (report && ProgramStarted())
        ShowResolutionError(multiCrop ? &maximum : nullptr);
    SetPaneText(field, std::to_string(Cap(ICAP_XRESOLUTION)).c_str());
    return true;
}

// Puts a resolution in force and brings everything that depends on it up to date: pop-up, field,
// rulers, sizes, scale limit and the input resolutions of fixed sizes. The position counts presets
// from 1; 0 means the value already in the capability.
void CAdvMain::OnResolution(long position, bool) {
    const bool listening = mListening;
    mListening = false;
    StDisableDrawInfo noDraw(CInfoWindow::GetInfoWindow());
    // Puts the former listening state back on every way out, including the early return below. A
    // nested call thus hands its caller the state it found.
    struct Restore {
        bool& flag;
        bool value;
        ~Restore() { flag = value; }
    } restore{mListening, listening};

    unsigned long r = Cap(ICAP_XRESOLUTION);
    // A resolution that is not among the presets counts as position 0.
    const long p = std::max<long>(0, mResolutionItems->GetIndex(r));
    // Re-selecting the preset in force does nothing; a typed value (position 0) always
    // comes through, so that the pop-up shows no preset for it.
    if (ProgramStarted() && !mResolutionTableChanged && position != 0 && position == p)
        return;
    // A changed table lets the same position through once, because that position may now mean
    // another resolution.
    mResolutionTableChanged = false;
    // A typed value that matches a preset takes that preset's position. With presets 300 and 600,
    // a typed 350 stays at position 0, and the capability keeps 350.
    if (position == 0)
        position = p;
    if (position != 0 && mResolutionItems->IsValidIndex(short(position))) {
        r = mResolutionItems->GetValue(short(position));
        PutCap(ICAP_XRESOLUTION, uint32_t(r));
        PutCap(ICAP_YRESOLUTION, uint32_t(r));
    }
    // The pop-up is hidden while its range and value change, so no half-way state is drawn, and is
    // shown again only if it was visible before. The minimum goes first: a control holds its value
    // within its range, so 0 needs a minimum of 0.
    if (auto* popup = dynamic_cast<LControl*>(FindPane(kResolutionPopup))) {
        const bool shown = popup->IsVisibleSelf();
        if (shown)
            popup->Hide();
        popup->SetMinValue(position != 0 ? 1 : 0);
        popup->SetValue(SInt32(position));
        if (shown)
            popup->Show();
    }
    SetPaneText(kResolutionField, std::to_string(r).c_str());
    // The window's status line shows the resolution beside the colour mode.
    SetMainPaneText(kResolutionCaption, (std::to_string(r) + " dpi").c_str());
    if (mHost) {
        mHost->GetOutputSettings().SetUpItemResolution(uint32_t(r));
        mHost->AdjustRulers(true);
        mHost->UpdateControls();
    }
    CImageValue w, h;
    // The output keeps its physical size at the new resolution, unless the crop is held.
    if (mCalcCropLock.Get() == 0)
        SetAdjustResolutionCrop(w, h, nullptr);
    else
        GetImageValue(w, h);
    DrawCropSize(w, h);
    // The largest scale depends on the resolution, so it is set again after every change that gets
    // this far.
    SetScaleMax();
    // The input resolution of a fixed output size is worked out from the output resolution, so it
    // has to be computed anew for each image.
    if (mHost && mHost->IsAvailableCropMode()) {
        for (long i = 1; i <= mHost->GetImageCount(); ++i)
            if (CImage* image = mHost->GetImage(i))
                CorrectScale(nullptr, image);
    }
    UpdateInfo('Reso');
    UpdateInfo('Cali');
    if (mHost && !mHost->IsAvailableCropMode())
        SetMainPaneText(kDataSizeField, "");
    RepostSizeChecks();
}

// --- Information lines and sizes ----------------------------------------------------------

uint64_t CAdvMain::GetCurrentImageSize(const CImageValue& width, const CImageValue& height,
                                       unsigned long resolution, CImage* image) {
    // The size is asked for in pixels (unit 5). Fractions are dropped and negative sizes count as
    // 0. The product is formed in 64 bits because 30000 x 40000 pixels at 6 bytes already make 7.2
    // billion bytes.
    double w = 0, h = 0;
    if (mHost)
        mHost->GetOutputSettings().CalcPrintSize(width, height, 5, w, h, uint32_t(resolution),
                                                 image);
    const uint64_t W = w > 0 ? uint64_t(w) : 0, H = h > 0 ? uint64_t(h) : 0;
    switch (Cap(kCapColorMode)) {
    case kBlackWhiteMode:
        // Black and white packs eight pixels in a byte and fills each line up to a whole byte:
        // 1001 pixels take (1001 + 7) / 8 = 126 bytes.
        return (W + 7) / 8 * H;
    case kGray8Mode:
        return W * H;
    case kGray16Mode:
        return W * H * 2;
    case kColor8Mode:
    case kColor8AltMode:
        return W * H * 3;
    case kColor16Mode:
        // Three channels of two bytes each.
        return W * H * 6;
    default:
        return 0;
    }
}

// Picks the largest unit that gives at least 1, so 1572864 bytes read as 1.5 with the second unit
// string. Small sizes are raised to 0.01 of the first unit, so an empty image does not read as 0.
// The large flag is set from 100 * 1024 * 1024 bytes on.
void CAdvMain::FormatDataSize(uint64_t bytes, Str255 text, bool& large) {
    constexpr uint64_t kKB = 1024, kMB = kKB * 1024, kGB = kMB * 1024;
    std::string s;
    if (bytes >= kGB)
        s = Number(double(bytes) / double(kGB), 2) + " " + ListItem(17019, 3);
    else if (bytes >= kMB)
        s = Number(double(bytes) / double(kMB), 2) + " " + ListItem(17019, 2);
    else
        s = Number(std::max(0.01, double(bytes) / double(kKB)), 2) + " " + ListItem(17019, 1);
    PutPString(s, text);
    large = bytes >= 100 * kMB;
}

void CAdvMain::StatusNum(const CImageValue& width, const CImageValue& height) {
    const uint64_t size = GetCurrentImageSize(width, height, 0, nullptr);
    Str255 text;
    bool large = false;
    FormatDataSize(size, text, large);
    LPane* field = FindMainPane(kDataSizeField);
    if (!field)
        return;
    field->SetDescriptor(text);
    // The caption's user constant carries its text traits: 131 warns of a large scan.
    field->SetUserCon(large ? 131 : 130);
}

// One crop size says nothing with several frames, with no crop available or while control updates
// are suspended.
bool CAdvMain::IgnoreDrawCropSize() {
    return !mHost || mHost->IsPreviewMultiCrop() || !mHost->IsAvailableCropMode() ||
           mHost->AreControlUpdatesSuspended();
}

// Writes the input and output sizes, the captions and the data size from one crop. The scale field
// of a free output size is refreshed even when the rest is ignored.
void CAdvMain::DrawCropSize(const CImageValue& width, const CImageValue& height) {
    if (mDrawCropSizeLock.Get() > 0 || !mHost)
        return;
    const bool free = mHost->GetOutputSettings().IsFreeItem(nullptr);
    if (free)
        SetPaneText(kScaleField, std::to_string(Cap(kCapScale)).c_str());
    if (IgnoreDrawCropSize())
        return;
    const uint32_t units = Cap(kCapUnits);
    const short decimals = units == 5 ? 0 : 2;
    // Rotations 1 and 3 are quarter turns, so width and height change places on screen.
    const bool turned = mHost->GetPreviewRotation() == 1 || mHost->GetPreviewRotation() == 3;
    double w = width.GetValue(units, -1, true), h = height.GetValue(units, -1, true);
    if (turned)
        std::swap(w, h);
    // Input is the crop, with a fixed output size too: the fields say what is scanned.
    SetPaneText(kInputHeightField, Number(h, decimals).c_str());
    SetPaneText(kInputWidthField, Number(w, decimals).c_str());
    // The input side is kept now because the next call overwrites w and h. That call gets the
    // unturned sizes, which is why the swap is repeated after it.
    const double inputSide = std::max(w, h);
    mHost->GetOutputSettings().CalcPrintSize(width, height, units, w, h, 0, nullptr);
    if (turned)
        std::swap(w, h);
    // A fixed size scales the crop to itself: the scale shown is output over input, the same
    // ratio the input resolution for the size is made of (the user's scale, kept in the
    // field's user constant, stays as it is).
    if (!free && inputSide > 0)
        SetPaneText(kScaleField,
                    std::to_string(std::lround(100.0 * std::max(w, h) / inputSide)).c_str());
    const std::string sw = Number(w, decimals), sh = Number(h, decimals);
    const std::string suffix = UnitSuffix(units);
    SetMainPaneText(kVerticalSize, (sh + " " + suffix).c_str());
    SetMainPaneText(kHorizontalSize, (sw + " " + suffix).c_str());
    SetPaneText(kOutputHeightField, sh.c_str());
    SetPaneText(kOutputWidthField, sw.c_str());
    StatusNum(width, height);
}

// Answers one line of the information window. Label and value are read mostly from the panes, so
// those must be up to date before UpdateInfo is called for the line. The result is false when the
// tag has no text of its own here, and both strings are then empty. A state of 1 marks a value
// that does not apply at the moment.
bool CAdvMain::GetInfo(EInfoTag tag, StringPtr label, StringPtr value, long* state, long* style,
                       long* format) {
    *state = *style = *format = 0;
    label[0] = value[0] = 0;
    const unsigned long path = Cap(ICAP_LIGHTPATH);
    const bool simple = mHost && !mHost->IsAdvancedMode();
    const bool thumbnails = Cap(kCapThumbnailView) != 0 && path == 1;
    CImage* image = mHost ? mHost->GetCurrentImage() : nullptr;
    const bool multiCrop = mHost && mHost->IsPreviewMultiCrop() && path == 0;
    const bool preview = mHost && mHost->HoldsImage();
    auto text = [&](PaneIDT id) { return PaneText(FindPane(id)); };
    auto with = [&](PaneIDT id, PaneIDT unit) { return text(id) + " " + text(unit); };
    std::string l, v;
    auto label17060 = [](short item) { return ListItem(17060, item); };
    CScanner* scanner = mHost ? mHost->GetScanner() : nullptr;
    const bool sizeFields = mHost && mHost->IsAvailableCropMode();
    switch (tag) {
    case 'dVer':
        l = label17060(1);
        v = "10.1.7";
        break;
    case 'lVer':
    case 'Intf': {
        l = label17060(tag == 'lVer' ? 2 : 3);
        // The buffers start zeroed, so without a scanner the line has an empty value; the length
        // is bounded in case the text fills its buffer.
        unsigned char version[256] = {}, connection[256] = {};
        if (scanner)
            scanner->GetDriverInfo(version, connection);
        const unsigned char* text = tag == 'lVer' ? version : connection;
        v.assign(reinterpret_cast<const char*>(text), strnlen(reinterpret_cast<const char*>(text), 255));
        break;
    }
    case 'iSrc':
        l = label17060(4);
        v = text(kImageSourcePopup);
        break;
    case 'PSiz':
        l = path == 1 ? ListItem(17061, 7) : label17060(7);
        v = text(path == 1 ? kFilmSizePopup : kPaperSizePopup);
        if (path == 1 && thumbnails)
            *state = 1;
        break;
    case 'Colr':
        l = label17060(5);
        v = text(kColorModePopup);
        break;
    case 'Reso':
        l = label17060(6);
        v = text(kResolutionField) + " " + ListItem(17008, 1);
        break;
    case 'OpSn':
        l = ListItem(17061, 26);
        v = text(kOutputSizePopup);
        *format = 4;
        break;
    case 'iWid':
    case 'iHei':
        l = label17060(tag == 'iWid' ? 8 : 9);
        v = with(tag == 'iWid' ? kInputWidthField : kInputHeightField, kUnitsPopup);
        if (!sizeFields)
            *state = 1;
        break;
    case 'oWid':
    case 'oHei':
        l = label17060(tag == 'oWid' ? 12 : 13);
        v = with(tag == 'oWid' ? kOutputWidthField : kOutputHeightField, kUnitsPopup);
        // In simple mode only film without an image sets the state. Otherwise multi-crop on the
        // flatbed does too, and film counts only when the host holds no image either.
        if (simple ? (!image && path == 1) : (multiCrop || (!preview && !image && path == 1)))
            *state = 1;
        break;
    case 'Scle': {
        l = label17060(14);
        v = text(kScaleField) + " %";
        // The scale belongs to the user only with a free output size; a fixed size dictates it, so
        // the line then gets state 1 as well.
        const bool free = mHost && mHost->GetOutputSettings().IsFreeItem(nullptr);
        if (simple ? (!free || (!image && path == 1))
                   : (multiCrop || !free || (!preview && !image && path == 1)))
            *state = 1;
        break;
    }
    case 'dSiz':
        l = label17060(10);
        v = PaneText(FindMainPane(kDataSizeField));
        // The caption is blanked when there is no crop to measure, and the line follows it.
        if (v.empty() || (!preview && path != 0 && !image))
            *state = 1;
        break;
    case 'Unit':
        // The units have no line of their own, but a change of them still has to refresh the size
        // lines.
        RefreshFollowingLines(tag);
        return false;
    default:
        return false;
    }
    RefreshFollowingLines(tag);
    PutPString(l, label);
    PutPString(v, value);
    return true;
}

void CAdvMain::RefreshFollowingLines(EInfoTag tag) {
    // The lines whose value depends on the one just answered.
    struct SFollow {
        EInfoTag tag;
        // Unused slots are zero and are skipped below. The source row fills all twelve, so a
        // longer row needs a larger array.
        EInfoTag lines[12];
    };
    // Refreshing a line can bring its own followers in turn, for example Scle to dSiz to iWid to
    // oWid. The table has no cycles, and a new entry must not create one, or the refreshes could
    // go round without end.
    static constexpr SFollow kFollow[] = {
        {'iSrc', {'PSiz', 'Desc', 'Unsh', 'Dust', 'grcC', 'grcG', 'LIGh', 'AuGa', 'AuEt', 'SaAu',
                  'AuTO', 'HihQ'}},
        {'Colr', {'Desc', 'Unsh', 'Dust', 'grcC', 'grcG', 'LIGh', 'ColS', 'AuTO', 'HihQ'}},
        {'Reso', {'dSiz', 'Desc', 'Dust'}},
        {'iWid', {'oWid'}},
        {'iHei', {'oHei'}},
        {'Scle', {'dSiz', 'OpSn', 'iWid', 'iHei', 'oWid', 'oHei'}},
        {'dSiz', {'iWid', 'iHei', 'oWid', 'oHei'}},
        {'Unit', {'iWid', 'iHei'}},
    };
    CInfoWindow* info = CInfoWindow::GetInfoWindow();
    if (!info)
        return;
    StDisableDrawInfo noDraw(info);
    for (const SFollow& follow : kFollow) {
        if (follow.tag != tag)
            continue;
        for (EInfoTag line : follow.lines)
            if (line != 0)
                info->UpdateInfo(line);
    }
}

// --- Units and scale ----------------------------------------------------------------------

void CAdvMain::OnUnits(long position) {
    // Positions outside the table are ignored before any state is touched.
    if (!sUnitsItems.IsValidIndex(short(position)))
        return;
    const bool listening = mListening;
    mListening = false;
    StDisableDrawInfo noDraw(CInfoWindow::GetInfoWindow());
    struct Restore {
        bool& flag;
        bool value;
        ~Restore() { flag = value; }
    } restore{mListening, listening};

    const unsigned long units = sUnitsItems.GetValue(short(position));
    PutCap(kCapUnits, uint32_t(units));
    SetPopup(kUnitsPopup, position, false);
    CImage* image = mHost ? mHost->GetCurrentImage() : nullptr;
    if (image)
        image->SetUnits(units);
    // The purpose is passed by address so that the call can replace it before it is made the
    // current item. Without an image the default purpose is the starting point.
    uint32_t purpose = image ? uint32_t(image->GetPurItemID()) : kDefaultPurposeID;
    GetPurposeItemIDAndUnits(&purpose, nullptr, image, false);
    SetCurrentItemID(purpose, 0, image);
    if (mHost)
        mHost->AdjustRulers(true);
    CImageValue w, h;
    GetImageValue(w, h);
    DrawCropSize(w, h);
    for (PaneIDT id : {kInputWidthField, kInputHeightField, kOutputWidthField, kOutputHeightField}) {
        // Pixels are whole numbers, so the fields take digits only; the other units accept a
        // decimal point. DrawCropSize has already written the text in the new unit.
        if (auto* field = dynamic_cast<LEditText*>(FindPane(id)))
            field->SetKeyFilter(units == 5 ? UKeyFilters::IntegerField
                                           : UUIKeyFilters::DecimalField);
    }
    UpdateInfo('Unit');
    if (mHost)
        mHost->UpdateControls();
}

bool CAdvMain::IsDrawScaleMode() {
    return mHost && mHost->GetOutputSettings().IsFreeItem(nullptr);
}

// With a free size the field shows the user's scale and is read as text. With a fixed size it
// shows a computed ratio, so the user's scale comes from the field's user constant. Without the
// field the capability answers.
long CAdvMain::GetScaleValue() {
    LPane* field = FindPane(kScaleField);
    if (!field)
        return long(Cap(kCapScale));
    if (IsDrawScaleMode())
        return std::atol(PaneText(field).c_str());
    return field->GetUserCon();
}

// A percent of 0 stands for the scale kept in the user constant. The field and the constant are
// written only with a free size, but the information line is refreshed in any case.
void CAdvMain::UpdateScaleValue(long percent) {
    if (!mIgnoreUpdateScale) {
        LPane* field = FindPane(kScaleField);
        if (field && percent == 0)
            percent = field->GetUserCon();
        if (field && IsDrawScaleMode()) {
            SetPaneText(field, std::to_string(percent).c_str());
            field->SetUserCon(SInt32(percent));
        }
    }
    UpdateInfo('Scle');
}

void CAdvMain::OnScaleArrow(long percent, bool focus, bool force) {
    StDisableDrawInfo noDraw(CInfoWindow::GetInfoWindow());
    const bool listening = mListening;
    mListening = false;
    struct Restore {
        bool& flag;
        bool value;
        ~Restore() { flag = value; }
    } restore{mListening, listening};
    LPane* field = FindPane(kScaleField);
    // When the size is fixed and force is not set, the percent is not stored, and OnScaleEdit
    // below applies the scale already held in the user constant. Otherwise text and constant are
    // set together, as OnScaleEdit reads one or the other.
    if (field && (IsDrawScaleMode() || force) && PaneText(field) != std::to_string(percent)) {
        SetPaneText(field, std::to_string(percent).c_str());
        field->SetUserCon(SInt32(percent));
    }
    if (auto* edit = dynamic_cast<LEditText*>(field); edit && edit->IsEnabled() && focus)
        LCommander::SwitchTarget(edit);
    OnScaleEdit(false, focus);
    RepostSizeChecks();
}

// Applies the scale held by the field to the capability, the current image, the host and the
// arrows. The result is true when the scale is out of range; the capability's value then goes back
// into the field.
bool CAdvMain::OnScaleEdit(bool showError, bool selectText) {
    const bool listening = mListening;
    mListening = false;
    StDisableDrawInfo noDraw(CInfoWindow::GetInfoWindow());
    struct Restore {
        bool& flag;
        bool value;
        ~Restore() { flag = value; }
    } restore{mListening, listening};

    const long v = GetScaleValue();
    // A scale equal to the one in force raises no alert, even if the range has since shrunk below
    // it.
    const bool same = uint32_t(v) == Cap(kCapScale);
    uint32_t minimum = 0, maximum = 0;
    // The comparison is unsigned, so a negative entry becomes a huge number and fails against the
    // maximum: -5 turns into 4294967291.
    if (CapRange(kCapScale, minimum, maximum) && (uint32_t(v) < minimum || uint32_t(v) > maximum)) {
        if (showError && !same && ProgramStarted()) {
            // The message takes both limits in one word, the minimum in the low 16 bits and the
            // maximum above it. Limits 25 and 400 give 26214425.
            uint32_t range = (minimum & 0xFFFF) | maximum << 16;
            ShowMessage(kScaleRangeErr, &range, 0, 0);
        }
        UpdateScaleValue(long(Cap(kCapScale)));
        return true;
    }
    PutCap(kCapScale, uint32_t(v));
    bool changed = false;
    CImage* image = mHost ? mHost->GetCurrentImage() : nullptr;
    const bool free = mHost && mHost->GetOutputSettings().IsFreeItem(nullptr);
    if (image && free) {
        // The old scale must be compared before it is overwritten, because the marker message
        // further down is posted only for a real change.
        changed = image->GetScale() != unsigned(v);
        image->SetScale(unsigned(v));
    }
    if (mHost)
        mHost->SetCurrentScale(uint16_t(v));
    if (auto* arrows = dynamic_cast<LControl*>(FindPane(kScaleArrows)); arrows && free)
        arrows->SetValue(SInt32(v));
    UpdateScaleValue(v);
    CImageValue w, h;
    GetImageValue(w, h);
    DrawCropSize(w, h);
    if (selectText && IsDrawScaleMode())
        if (auto* edit = dynamic_cast<LEditText*>(FindPane(kScaleField)))
            edit->SelectAll();
    if (changed && ProgramStarted())
        CMessageSender::GetCurrentSender()->PostMessage(nullptr, kMsgScaleMarker, 0, 0, 0);
    RepostSizeChecks();
    UpdateInfo('Scle');
    if (mHost && !mHost->IsAvailableCropMode())
        SetMainPaneText(kDataSizeField, "");
    if (mHost)
        mHost->UpdateControls();
    return false;
}

// Turns a typed output width or height into a scale and applies it through OnScaleEdit. The result
// is true when the scale would fall outside the allowed range, and the size fields are then
// written again from the crop.
bool CAdvMain::OnPrintSizeEdit(PaneIDT paneID, bool showError) {
    const uint32_t units = Cap(kCapUnits);
    CImageValue W, H;
    GetImageValue(W, H);
    // The fields show the turned size, so width and height are swapped to match the field that was
    // edited.
    if (mHost && (mHost->GetPreviewRotation() == 1 || mHost->GetPreviewRotation() == 3))
        std::swap(W, H);
    const bool isWidth = paneID == kOutputWidthField;
    const double base = (isWidth ? W : H).GetValue(units, -1, true);
    Str255 p;
    if (LPane* field = FindPane(paneID))
        field->GetDescriptor(p);
    else
        p[0] = 0;
    const double typed = StrToDouble(p, 0);
    CImage* image = mHost ? mHost->GetCurrentImage() : nullptr;
    double pw = 0, ph = 0;
    if (mHost)
        mHost->GetOutputSettings().CalcPrintSize(W, H, units, pw, ph,
                                                 image ? uint32_t(image->GetScale()) : 0, nullptr);
    const short decimals = units == 5 ? 0 : 2;
    // The computed size is cut to the decimals the field shows and then compared with the text.
    // Without this, leaving an untouched field would count as an edit and could shift the scale.
    CImageValue::OmitValue(pw, decimals);
    CImageValue::OmitValue(ph, decimals);
    CImageValue w0, h0;
    GetImageValue(w0, h0);
    if (typed == (isWidth ? pw : ph)) {
        DrawCropSize(w0, h0);
        return false;
    }
    // These limits hold only if the capability has no range of its own.
    uint32_t minimum = 25, maximum = 400;
    CapRange(kCapScale, minimum, maximum);
    // With no crop the base is 0; -1 then lies below the minimum and the entry is refused without
    // a division.
    const double percent = base > 0 ? 100.0 * typed / base : -1;
    if (percent < minimum || percent > maximum) {
        if (showError && ProgramStarted())
            ShowMessage(kValueRangeErr, nullptr, 0, 0);
        DrawCropSize(w0, h0);
        return true;
    }
    DrawCropSize(w0, h0);
    // Adding 0.005 before the cut rounds to the nearest percent: 2 typed over a base of 3 gives
    // 67.17 and so 67.
    long scale = long(std::trunc(100.0 * (typed / base + 0.005)));
    scale = std::clamp<long>(scale, long(minimum), long(maximum));
    // OnScaleEdit reads the scale from the field, so it has to be written there first.
    UpdateScaleValue(scale);
    OnScaleEdit(false, true);
    RepostSizeChecks();
    if (mHost)
        mHost->UpdateControls();
    return false;
}

// With keep off, the current image returns to 100 percent and the saved scale is dropped. With
// keep on, the current image's own scale is shown again, or the host's when there is no image. An
// image that is not the current one is left alone.
void CAdvMain::ScaleAdjust(CImage* image, bool keep) {
    CImage* current = mHost ? mHost->GetCurrentImage() : nullptr;
    if (!image)
        image = current;
    if (!keep && image == current) {
        OnScaleArrow(100, false, false);
        if (mHost)
            mHost->GetOutputSettings().ResetSavedScale();
        if (image)
            image->ResetScale();
    } else if (keep && image && image == current) {
        OnScaleArrow(long(image->GetScale()), false, false);
    } else if (keep && !image && mHost) {
        OnScaleArrow(mHost->GetCurrentScale(), false, false);
    }
}

// Sets the upper limit of the scale for the arrows and the capability, then brings the scales of
// images with a free output size within their own limits.
void CAdvMain::SetScaleMax() {
    const bool advanced = !mHost || mHost->IsAdvancedMode();
    const uint32_t r = Cap(ICAP_XRESOLUTION);
    // Outside advanced mode the limit is computed for 1200 dpi whatever the setting. In both modes
    // a resolution above 2400 leaves no enlargement at all.
    uint32_t maximum = COutputSizeSettings::CalculateScaleMax(advanced ? long(r) : 1200);
    if (r > 2400)
        maximum = 100;
    const bool free = mHost && mHost->GetOutputSettings().IsFreeItem(nullptr);
    if ((advanced && free) || !advanced) {
        if (auto* arrows = dynamic_cast<LControl*>(FindPane(kScaleArrows)))
            if (arrows->GetMaxValue() != SInt32(maximum))
                arrows->SetMaxValue(SInt32(maximum));
        if (auto* range = dynamic_cast<CCapRange*>(CCapMgr::GetCapability(kCapScale, false)))
            if (range->GetMaxValue() != maximum)
                range->SetMaxValue(maximum);
    }
    if (!advanced || !mHost || !mHost->IsAvailableCropMode())
        return;
    CImage* current = mHost->GetCurrentImage();
    for (long i = 1; i <= mHost->GetImageCount(); ++i) {
        CImage* image = mHost->GetImage(i);
        if (!image || !mHost->GetOutputSettings().IsFreeItem(image))
            continue;
        // Each image is held to the limit of its own output resolution, which need not be the one
        // in the capability.
        const uint32_t out = mHost->GetOutputSettings().GetOutputResolution(image);
        const uint32_t limit = out > 2400 ? 100 : COutputSizeSettings::CalculateScaleMax(long(out));
        unsigned long s = image->GetScale();
        // Above 2400 dpi the scale must be exactly 100, so 50 is raised as well as 200 lowered;
        // below that only a scale over the limit is changed. The current image goes through
        // OnScaleArrow, so that the field and the capability follow.
        if (s > limit || (out > 2400 && s != limit)) {
            s = limit;
            if (image == current)
                OnScaleArrow(long(s), false, false);
            else
                image->SetScale(s);
        }
    }
}

// Computes the input resolution at which the crop fills a fixed output size. A free size needs
// none, which is recorded as 0. A null item stands for the selected output size and a null image
// for the current one.
void CAdvMain::CorrectScale(COutputSizeItem* item, CImage* image) {
    StDisableDrawInfo noDraw(CInfoWindow::GetInfoWindow());
    if (!item)
        item = ReturnAdvOutputSizeItem();
    CImage* current = mHost ? mHost->GetCurrentImage() : nullptr;
    if (!image)
        image = current;
    if (!item)
        return;
    // Only the current image, or the case of no image at all, writes the capability; other images
    // just keep their own value.
    const bool isCurrent = !image || image == current;
    if (item->IsFreeCropItem()) {
        if (isCurrent)
            PutCap(kCapFixedResolution, 0);
        if (image)
            image->SetInputResolution(0);
        return;
    }
    const bool thumbnails = Cap(ICAP_LIGHTPATH) == 1 && Cap(kCapThumbnailView) != 0;
    // Thumbnail frames carry their own orientation; elsewhere it comes from the size item.
    const bool swap = thumbnails && image ? image->GetOutputSwapMode() : item->GetSwapMode();
    const double res = image ? double(image->GetResolution())
                             : mHost ? double(mHost->GetPreviewResolution()) : 0.0;
    const double out = image && mHost
                           ? double(mHost->GetOutputSettings().GetOutputResolution(image))
                           : double(Cap(ICAP_XRESOLUTION));
    double w = item->GetWidth(), h = item->GetHeight();
    if (swap)
        std::swap(w, h);
    const double L = std::max(w, h);
    // The crop's longer side in preview pixels.
    TRect<double> crop = mHost ? mHost->GetPreviewCrop() : TRect<double>();
    // When the preview has no crop, the selection recorded in the image takes its place.
    if (crop.IsEmpty() && image)
        crop = image->GetSelectInfo();
    const double C = crop.IsEmpty() ? 0.0 : crop.Width() > crop.Height() ? crop.Width() : crop.Height();
    // Without a crop there is nothing to divide by, and the earlier input resolution stays.
    if (C <= 0)
        return;
    // In pixels, a length of 1200 over a crop of 300 preview pixels at 75 dpi gives 75 * 1200 /
    // 300 = 300 dpi. Other sizes are in 1/1200 inch: 12000 is 750 preview pixels at 75 dpi, and
    // with a crop of 375 and an output of 300 dpi the input becomes 300 * 750 / 375 = 600.
    double input = item->GetUnits() == 5 ? res * L / C : out * (L * res / 1200.0) / C;
    input = std::trunc(input);
    // The value is limited before the cast, because converting a double that does not fit the
    // integer type is undefined.
    const uint32_t value = input <= 0 ? 0 : input >= 4294967295.0 ? 4294967295u : uint32_t(input);
    if (isCurrent)
        PutCap(kCapFixedResolution, value);
    if (image)
        image->SetInputResolution(value);
    UpdateInfo('Desc');
}
