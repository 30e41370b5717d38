/*
 * Converts text between UTF-8 and the bytes of a script by way of iconv. Each conversion builds a
 * short-lived Converter for the resolved script and collects its output in a std::string. The two
 * directions treat bad input differently: towards UTF-8 a replacement character goes in and
 * reading continues, towards script bytes the whole conversion fails. The state shared between
 * calls is the atomic system script.
 */
#include "toolbox/TextEncoding.h"

#include <atomic>
#include <cerrno>
#include <iconv.h>

namespace fv::text {

namespace {

std::atomic<ScriptCode> gSystemScript{smRoman};

// Mac Japanese is read as Microsoft's Shift_JIS variant: it keeps 0x5C and 0x7E as the ASCII
// backslash and tilde, which file names such as "~FVTemp.tmp" rely on.
const char* CharsetOf(ScriptCode script) {
    return ResolveScript(script) == smJapanese ? "CP932" : "MACINTOSH";
}

class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (valid())
            iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts all of `in`; on an invalid or unconvertible sequence calls `onBad`, which
    // either skips input (answering true) or stops the conversion (false).
    template <typename OnBad>
    bool Run(std::string_view in, std::string& out, OnBad onBad) {
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        char buffer[256];
        while (srcLeft > 0) {
            char* dst = buffer;
            size_t dstLeft = sizeof buffer;
            size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            out.append(buffer, size_t(dst - buffer));
            if (r != size_t(-1))
                continue;
            // E2BIG only means that the 256-byte buffer is full. Its bytes are already in the
            // output and src has moved past what was read, so the next round continues from there.
            if (errno == E2BIG)
                continue;
            // onBad must advance src and lower srcLeft whenever it answers true, or the loop would
            // meet the same bytes again without end.
            if (!onBad(src, srcLeft))
                return false;
        }
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        iconv(cd_, nullptr, nullptr, &dst, &dstLeft);
        out.append(buffer, size_t(dst - buffer));
        return true;
    }

private:
    iconv_t cd_;
};

} // namespace

ScriptCode SystemScript() {
    return gSystemScript.load();
}

void SetSystemScript(ScriptCode script) {
    // Any other code is stored as smRoman, so ResolveScript cannot get a placeholder such as
    // smCurrentScript back.
    gSystemScript.store(script == smJapanese ? smJapanese : smRoman);
}

ScriptCode ResolveScript(ScriptCode script) {
    if (script == smSystemScript || script == smCurrentScript)
        return SystemScript();
    return script;
}

std::string MacToUtf8(const unsigned char* bytes, size_t n, ScriptCode script) {
    std::string out;
    if (!bytes || n == 0)
        return out;
    Converter conv("UTF-8", CharsetOf(script));
    if (!conv.valid())
        return out;
    conv.Run(std::string_view(reinterpret_cast<const char*>(bytes), n), out,
             [&out](char*& src, size_t& left) {
                 out += "\xEF\xBF\xBD";
                 // Skipping a single byte lets reading resume at the very next one, so a stray
                 // lead byte does not swallow the character after it.
                 ++src;
                 --left;
                 return true;
             });
    return out;
}

std::optional<std::string> Utf8ToMac(std::string_view utf8, ScriptCode script) {
    std::string out;
    if (utf8.empty())
        return out;
    Converter conv(CharsetOf(script), "UTF-8");
    if (!conv.valid())
        return std::nullopt;
    if (!conv.Run(utf8, out, [](char*&, size_t&) { return false; }))
        return std::nullopt;
    return out;
}

std::string PStringToUtf8(ConstStr255Param pstr, ScriptCode script) {
    if (!pstr)
        return {};
    return MacToUtf8(pstr + 1, pstr[0], script);
}

bool Utf8ToPString(std::string_view utf8, unsigned char* pstr, size_t capacity, ScriptCode script) {
    if (!pstr || capacity == 0)
        return false;
    // Emptied before the conversion, so that every later failure leaves a valid empty string.
    pstr[0] = 0;
    std::optional<std::string> bytes = Utf8ToMac(utf8, script);
    if (!bytes || bytes->size() > capacity - 1 || bytes->size() > 255)
        return false;
    std::memcpy(pstr + 1, bytes->data(), bytes->size());
    pstr[0] = static_cast<unsigned char>(bytes->size());
    return true;
}

} // namespace fv::text
