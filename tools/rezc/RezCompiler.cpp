/*
 * Turns resource description text into a classic Mac resource file. Each input is split into
 * tokens, and one parser walks them with a single shared position, building a type, id, optional
 * name, attributes and data bytes from each statement. The resource type picks the reader of the
 * body: strings, a layout, pixel art or plain data items. A reader appends to the data it is
 * given, or records a message and returns false, so the first error ends the run. The results of
 * the inputs are gathered, checked for repeated type and id, and serialized in memory before the
 * output is touched.
 */
#include "RezCompiler.h"

#include "RezLayout.h"
#include "RezLexer.h"
#include "RezPicture.h"
#include "toolbox/MacErrors.h"
#include "toolbox/Resources.h"
#include "toolbox/TextEncoding.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace fv::rezc {

namespace {

using Bytes = std::vector<uint8_t>;

// What ParseIcon and PackRows need to know to check and pack one icon type.
struct IconShape {
    ResType type;
    int size;  // pixels per side
    int depth; // bits per pixel
    // True where the data is the icon's rows followed by the mask's rows, both in the same size
    // and depth.
    bool hasMask;
};

// A type listed here can only be written as pixel art, since ParseResource sends it to ParseIcon
// and not to ParseItems. Each row must fill whole bytes, because PackRows drops leftover bits: 16
// pixels of 1 bit give 2 bytes, 32 pixels of 4 bits give 16.
constexpr IconShape kIconShapes[] = {
    {'ICN#', 32, 1, true},  {'ics#', 16, 1, true},  {'icl4', 32, 4, false},
    {'ics4', 16, 4, false}, {'icl8', 32, 8, false}, {'ics8', 16, 8, false},
};

struct Attribute {
    const char* name;
    uint8_t bit;
};

// The words accepted in a resource's parentheses. A new one also has to be added to the error text
// in ParseResource.
constexpr Attribute kAttributes[] = {
    {"sysheap", resSysHeap},     {"purgeable", resPurgeable}, {"locked", resLocked},
    {"protected", resProtected}, {"preload", resPreload},
};

// Null means that the type is not an icon, and ParseResource then falls back to ParseItems.
const IconShape* IconShapeOf(ResType type) {
    for (const IconShape& shape : kIconShapes) {
        if (shape.type == type)
            return &shape;
    }
    return nullptr;
}

// Takes the four characters out of the number from the high byte down, the reverse of how
// ParseResource packs them, and quotes them for messages.
std::string TypeText(ResType type) {
    std::string s = "'";
    for (int shift = 24; shift >= 0; shift -= 8)
        s += char((type >> shift) & 0xFF);
    return s + "'";
}

// Writes the low width bytes, highest first. The unsigned conversion gives negative numbers their
// two's complement form: -2 in two bytes becomes FF FE. Values are not range-checked here, so
// callers must do that first.
void AppendBigEndian(Bytes& out, int64_t value, int width) {
    for (int i = width - 1; i >= 0; --i)
        out.push_back(uint8_t(uint64_t(value) >> (8 * i)));
}

// Rows of pixel characters as written in a pixels or mask section.
struct PixelRows {
    int line = 0; // of the section, 0 when absent
    // Each row's characters with the line it was written on, so that an error can point at the row
    // itself.
    std::vector<std::pair<std::string, int>> rows;
};

// The tokens are held by reference: the vector must outlive the parser and stay unchanged, as Peek
// and Take also hand out references into it. It must end with an End token, since the position is
// not checked against the size.
class Parser {
public:
    Parser(const std::vector<Token>& tokens, const std::string& fileName)
        : tokens_(tokens), file_(fileName) {}

    // On failure, out keeps the resources read before the error, so the caller passes a vector it
    // can discard.
    bool ParseFile(std::vector<CompiledResource>& out) {
        while (Peek().kind != TokenKind::End) {
            if (!ParseResource(out))
                return false;
        }
        return true;
    }

    const std::string& error() const { return error_; }

private:
    const Token& Peek() const { return tokens_[pos_]; }
    // The position stays on the End token. A text that breaks off early therefore yields End again
    // at each further call, and the check of whoever expected something else fails with a line
    // number.
    const Token& Take() {
        const Token& t = tokens_[pos_];
        if (t.kind != TokenKind::End)
            ++pos_;
        return t;
    }

    std::string Where(int line) const { return file_ + ":" + std::to_string(line); }

    // Returns false so that a caller can record the error and give up in one statement. The
    // message is put behind the file and line, as in "a.r:12: expected a number".
    bool Fail(int line, const std::string& message) {
        error_ = Where(line) + ": " + message;
        return false;
    }

    static bool IsPunct(const Token& t, char c) {
        return t.kind == TokenKind::Punct && t.text[0] == c;
    }

    // Consumes the token even if it does not match, which does no harm because a mismatch ends the
    // parse.
    bool Expect(char c) {
        const Token& t = Take();
        if (IsPunct(t, c))
            return true;
        return Fail(t.line, std::string("expected '") + c + "'" + Describe(t));
    }

    // The tail of an "expected ..." message, with its own leading space. Strings are not quoted,
    // as they can be long.
    static std::string Describe(const Token& t) {
        switch (t.kind) {
        case TokenKind::End:
            return " before the end of the text";
        case TokenKind::String:
            return " before a string";
        case TokenKind::Number:
            return " before " + std::to_string(t.number);
        default:
            return " before '" + t.text + "'";
        }
    }

    // One string, or several written one after the other, joined.
    bool ParseStrings(std::string& utf8, int& line) {
        // The reported line is that of the first piece. Joining means that two strings with no
        // comma between them count as one, which matters in a string list.
        const Token& first = Take();
        if (first.kind != TokenKind::String)
            return Fail(first.line, "expected a string" + Describe(first));
        line = first.line;
        utf8 = first.text;
        while (Peek().kind == TokenKind::String)
            utf8 += Take().text;
        return true;
    }

    // The conversion is all or nothing: one character that Mac Roman lacks rejects the whole text,
    // and nothing is replaced silently.
    bool ToMacRoman(const std::string& utf8, int line, std::string& mac) {
        const auto converted = fv::text::Utf8ToMac(utf8, smRoman);
        if (!converted)
            return Fail(line, "text cannot be written in Mac Roman: \"" + utf8 + "\"");
        mac = *converted;
        return true;
    }

    // Gives the characters without a length byte; the callers that need one write it themselves.
    // The limit is tested after conversion because it counts Mac Roman bytes: an "é" takes two
    // bytes in UTF-8 but one here.
    bool ParsePascalText(std::string& mac, int& line) {
        std::string utf8;
        if (!ParseStrings(utf8, line) || !ToMacRoman(utf8, line, mac))
            return false;
        if (mac.size() > 255)
            return Fail(line, "a string holds at most 255 characters");
        return true;
    }

    // Reads one statement such as resource 'STR#' (128, "Names", purgeable) { "One", "Two" }; and
    // adds it to out only once its closing brace has been found.
    bool ParseResource(std::vector<CompiledResource>& out) {
        const Token& keyword = Take();
        if (keyword.kind != TokenKind::Identifier || keyword.text != "resource")
            return Fail(keyword.line, "expected 'resource'" + Describe(keyword));
        const Token& type = Take();
        if (type.kind != TokenKind::TypeCode)
            return Fail(type.line, "expected a type code such as 'STR#'" + Describe(type));
        CompiledResource compiled;
        auto& entry = compiled.entry;
        // Packs the characters with the first one in the highest byte, as the quoted constants
        // compared below have it. Without the unsigned cast, a character above 0x7F could be
        // sign-extended and overwrite the bytes before it.
        for (char c : type.text)
            entry.type = (entry.type << 8) | static_cast<unsigned char>(c);
        // Kept for the duplicate check in RunRezc, which runs when the tokens are gone.
        compiled.origin = Where(keyword.line);

        if (!Expect('('))
            return false;
        const Token& id = Take();
        if (id.kind != TokenKind::Number || id.number < -32768 || id.number > 32767)
            return Fail(id.line, "expected a resource id from -32768 to 32767" + Describe(id));
        entry.id = int16_t(id.number);
        // The name and the attributes may come in either order. A second name is refused, while a
        // repeated attribute just sets the same bit again.
        while (IsPunct(Peek(), ',')) {
            Take();
            if (Peek().kind == TokenKind::String) {
                if (entry.name)
                    return Fail(Peek().line, "a resource has one name");
                std::string name;
                int line = 0;
                if (!ParsePascalText(name, line))
                    return false;
                entry.name = std::move(name);
                continue;
            }
            const Token& attribute = Take();
            bool known = false;
            for (const Attribute& a : kAttributes) {
                if (attribute.kind == TokenKind::Identifier && attribute.text == a.name) {
                    entry.attributes |= a.bit;
                    known = true;
                    break;
                }
            }
            if (!known)
                return Fail(attribute.line, "expected a name or an attribute (sysheap, "
                                            "purgeable, locked, protected, preload)" +
                                                Describe(attribute));
        }
        if (!Expect(')') || !Expect('{'))
            return false;

        // A 'PICT' counts as pixel art only if its body opens with legend or pixels; otherwise it
        // reaches ParseItems and can be given as hex data. Whichever reader runs must stop at the
        // closing brace and leave it for the check that follows.
        bool ok = false;
        if (entry.type == 'STR#')
            ok = ParseStringList(entry.data);
        else if (entry.type == 'STR ')
            ok = ParseSingleString(entry.data);
        else if (entry.type == 'PPob')
            ok = ParseLayout(entry.id, entry.data);
        else if (entry.type == 'PICT' && Peek().kind == TokenKind::Identifier &&
                 (Peek().text == "legend" || Peek().text == "pixels"))
            ok = ParsePicture(keyword.line, entry.data);
        else if (const IconShape* shape = IconShapeOf(entry.type))
            ok = ParseIcon(*shape, keyword.line, entry.data);
        else
            ok = ParseItems(entry.data);
        if (!ok || !Expect('}'))
            return false;
        if (IsPunct(Peek(), ';'))
            Take();
        out.push_back(std::move(compiled));
        return true;
    }

    // The data is a two-byte count, then each string behind its length byte: "Hi" and "A" give 00
    // 02 02 48 69 01 41. The strings are collected first because the count comes before them. An
    // empty body is allowed and gives a count of zero.
    bool ParseStringList(Bytes& data) {
        std::vector<std::string> items;
        int line = Peek().line;
        while (!IsPunct(Peek(), '}')) {
            std::string mac;
            if (!ParsePascalText(mac, line))
                return false;
            items.push_back(std::move(mac));
            // A comma is required between strings, and one before the closing brace is accepted
            // because the loop tests for the brace again.
            if (!IsPunct(Peek(), '}') && !Expect(','))
                return false;
        }
        if (items.size() > 32767)
            return Fail(line, "a string list holds at most 32767 strings");
        AppendBigEndian(data, int64_t(items.size()), 2);
        for (const auto& item : items) {
            data.push_back(uint8_t(item.size()));
            data.insert(data.end(), item.begin(), item.end());
        }
        return true;
    }

    // Works on the parser's own tokens and position. On success the position has to stand on the
    // layout's closing brace, which ParseResource takes next. The line and message of a failure
    // come back separately, and Fail adds the file name.
    bool ParseLayout(int16_t id, Bytes& data) {
        int line = 0;
        std::string message;
        return CompileLayout(tokens_, pos_, id, data, line, message) || Fail(line, message);
    }

    bool ParseSingleString(Bytes& data) {
        std::string mac;
        int line = 0;
        if (!ParsePascalText(mac, line))
            return false;
        data.push_back(uint8_t(mac.size()));
        data.insert(data.end(), mac.begin(), mac.end());
        return true;
    }

    // Joins the items without padding or alignment. Each keyword takes one value, so "byte 1, byte
    // 2" is right and "byte 1, 2" fails at the 2. Commas between items are optional, and an empty
    // body gives a resource without data.
    bool ParseItems(Bytes& data) {
        while (!IsPunct(Peek(), '}')) {
            const Token& item = Take();
            if (item.kind == TokenKind::Hex) {
                // The text of a hex token already holds the decoded bytes, not the digits.
                data.insert(data.end(), item.text.begin(), item.text.end());
            } else if (item.kind == TokenKind::Identifier &&
                       (item.text == "byte" || item.text == "word" || item.text == "long")) {
                if (!ParseInteger(item.text == "byte" ? 1 : item.text == "word" ? 2 : 4, data))
                    return false;
            } else if (item.kind == TokenKind::Identifier &&
                       (item.text == "pstring" || item.text == "cstring" || item.text == "text")) {
                if (!ParseTextItem(item.text, data))
                    return false;
            } else {
                return Fail(item.line, "expected $\"hex\", byte, word, long, pstring, cstring "
                                       "or text" +
                                           Describe(item));
            }
            if (IsPunct(Peek(), ','))
                Take();
        }
        return true;
    }

    bool ParseInteger(int width, Bytes& data) {
        const Token& value = Take();
        // A long may also be written as a type code, whose four characters are stored in reading
        // order.
        if (value.kind == TokenKind::TypeCode && width == 4) {
            for (char c : value.text)
                data.push_back(uint8_t(c));
            return true;
        }
        if (value.kind != TokenKind::Number)
            return Fail(value.line, "expected a number" + Describe(value));
        // Accepts both the signed and the unsigned range of the width. A byte runs from -128 to
        // 255, so -1 and 255 both store FF. The limits are computed in 64 bits because the upper
        // one for a long, 4294967295, does not fit a signed 32-bit integer.
        const int64_t bits = int64_t(8) * width;
        const int64_t low = -(int64_t(1) << (bits - 1));
        const int64_t high = (int64_t(1) << bits) - 1;
        if (value.number < low || value.number > high)
            return Fail(value.line, std::to_string(value.number) + " does not fit " +
                                        std::to_string(width * 8) + " bits");
        AppendBigEndian(data, value.number, width);
        return true;
    }

    // The three kinds differ only in what surrounds the characters: a length byte before them for
    // pstring, a zero after them for cstring, nothing for text.
    bool ParseTextItem(const std::string& kind, Bytes& data) {
        std::string utf8;
        std::string mac;
        int line = 0;
        if (!ParseStrings(utf8, line) || !ToMacRoman(utf8, line, mac))
            return false;
        if (kind == "pstring") {
            if (mac.size() > 255)
                return Fail(line, "a pstring holds at most 255 characters");
            data.push_back(uint8_t(mac.size()));
        }
        // A zero inside the text would end the string early for whoever reads it.
        if (kind == "cstring" && mac.find('\0') != std::string::npos)
            return Fail(line, "a cstring cannot hold a NUL character");
        data.insert(data.end(), mac.begin(), mac.end());
        if (kind == "cstring")
            data.push_back(0);
        return true;
    }

    // Collects the sections in whatever order they come and packs them at the end. The line passed
    // in is that of the resource keyword, used when a section is absent and there is no better
    // place to point to.
    bool ParseIcon(const IconShape& shape, int line, Bytes& data) {
        // The highest index a pixel can hold: 1 at one bit, 15 at four bits, 255 at eight. 'X'
        // stands for it, and '.' for 0, unless a legend redefines them.
        const int maxValue = (1 << shape.depth) - 1;
        std::map<char, int> legend = {{'.', 0}, {'X', maxValue}};
        PixelRows pixels;
        PixelRows mask;
        while (!IsPunct(Peek(), '}')) {
            const Token& section = Take();
            if (section.kind != TokenKind::Identifier ||
                (section.text != "legend" && section.text != "pixels" && section.text != "mask"))
                return Fail(section.line, "expected legend, pixels or mask" + Describe(section));
            if (section.text == "legend") {
                if (!ParseLegend(maxValue, legend))
                    return false;
                continue;
            }
            if (section.text == "mask" && !shape.hasMask)
                return Fail(section.line, TypeText(shape.type) +
                                              " has no mask; its family's 'ICN#' or 'ics#' does");
            PixelRows& rows = section.text == "pixels" ? pixels : mask;
            if (rows.line != 0)
                return Fail(section.line, "a second " + section.text + " section");
            rows.line = section.line;
            if (!ParseRows(rows))
                return false;
        }
        if (pixels.line == 0)
            return Fail(line, TypeText(shape.type) + " needs a pixels section");
        if (shape.hasMask && mask.line == 0)
            return Fail(line, TypeText(shape.type) + " needs a mask section");
        // Packing waits until the sections are read, so a legend also applies to rows written
        // before it. The pixels must go in before the mask: an 'ICN#' has 128 bytes of each, 256
        // in all.
        if (!PackRows(shape, pixels, legend, data))
            return false;
        return !shape.hasMask || PackRows(shape, mask, legend, data);
    }

    // A picture as pixel art: a legend of colours (a grey level, or red green blue, each 0 to
    // 0xFFFF) and a pixels section; '.' is white and 'X' black unless the legend says else.
    bool ParsePicture(int line, Bytes& data) {
        // Colours are held as 0xRRGGBB, the form that ParseColorLegend produces.
        std::map<char, uint32_t> legend = {{'.', 0xFFFFFF}, {'X', 0x000000}};
        PixelRows pixels;
        while (!IsPunct(Peek(), '}')) {
            const Token& section = Take();
            if (section.kind == TokenKind::Identifier && section.text == "legend") {
                if (!ParseColorLegend(legend))
                    return false;
                continue;
            }
            if (section.kind != TokenKind::Identifier || section.text != "pixels")
                return Fail(section.line, "expected legend or pixels" + Describe(section));
            if (pixels.line != 0)
                return Fail(section.line, "a second pixels section");
            pixels.line = section.line;
            if (!ParseRows(pixels))
                return false;
        }
        if (pixels.line == 0 || pixels.rows.empty())
            return Fail(line, "'PICT' needs a pixels section");
        // The first row sets the width for the others. Colours are gathered row by row from the
        // top, so pixel x of row y is at y * width + x. As in ParseIcon, they are looked up after
        // the last section, and the legend may follow the pixels.
        const size_t width = pixels.rows.front().first.size();
        std::vector<uint32_t> colors;
        for (const auto& [row, rowLine] : pixels.rows) {
            if (row.size() != width || width == 0 || width > 4096)
                return Fail(rowLine, "every row of a picture has the first row's length");
            for (char c : row) {
                const auto it = legend.find(c);
                if (it == legend.end())
                    return Fail(rowLine, std::string("pixel '") + c + "' is not in the legend");
                colors.push_back(it->second);
            }
        }
        if (pixels.rows.size() > 4096)
            return Fail(line, "a picture has at most 4096 rows");
        std::string error;
        if (!RecordPicture(int(width), int(pixels.rows.size()), colors, data, error))
            return Fail(line, error);
        return true;
    }

    // Adds to the legend or replaces entries in it, the defaults included; if a key is repeated,
    // the last one counts.
    bool ParseColorLegend(std::map<char, uint32_t>& legend) {
        if (!Expect('{'))
            return false;
        while (!IsPunct(Peek(), '}')) {
            const Token& key = Take();
            // Accepts '!' to '~'. The size is counted in bytes, so an accented letter in UTF-8
            // already fails there.
            if (key.kind != TokenKind::String || key.text.size() != 1 ||
                static_cast<unsigned char>(key.text[0]) > 0x7E || key.text[0] <= ' ')
                return Fail(key.line, "a legend maps one printable character, such as \"b\"");
            if (!Expect('='))
                return false;
            uint32_t channels[3] = {0, 0, 0};
            int count = 0;
            while (Peek().kind == TokenKind::Number && count < 3) {
                const Token& value = Take();
                if (value.number < 0 || value.number > 0xFFFF)
                    return Fail(value.line, "a colour level from 0 to 0xFFFF" + Describe(value));
                // Keeps the high byte of each 16-bit level: 0xFFFF becomes 0xFF and 0x8000 becomes
                // 0x80. Levels that differ only in the low byte end up the same.
                channels[count++] = uint32_t(value.number) >> 8;
            }
            // One level is copied to all three channels, so 0x8000 alone gives 0x808080. None or
            // two are refused here; a fourth number is left unread and fails as the next key.
            if (count != 1 && count != 3)
                return Fail(key.line, "a colour is one grey level or red, green and blue");
            if (count == 1)
                channels[1] = channels[2] = channels[0];
            legend[key.text[0]] = channels[0] << 16 | channels[1] << 8 | channels[2];
            if (IsPunct(Peek(), ','))
                Take();
        }
        return Expect('}');
    }

    // The counterpart of ParseColorLegend for icons, with one colour index for each character. The
    // upper limit keeps an index within the bits PackRows gives a pixel, so it cannot spill into
    // its neighbour.
    bool ParseLegend(int maxValue, std::map<char, int>& legend) {
        if (!Expect('{'))
            return false;
        while (!IsPunct(Peek(), '}')) {
            const Token& key = Take();
            if (key.kind != TokenKind::String || key.text.size() != 1 ||
                static_cast<unsigned char>(key.text[0]) > 0x7E || key.text[0] <= ' ')
                return Fail(key.line, "a legend maps one printable character, such as \"b\"");
            if (!Expect('='))
                return false;
            const Token& value = Take();
            if (value.kind != TokenKind::Number || value.number < 0 || value.number > maxValue)
                return Fail(value.line, "a colour index from 0 to " + std::to_string(maxValue) +
                                            Describe(value));
            legend[key.text[0]] = int(value.number);
            if (IsPunct(Peek(), ','))
                Take();
        }
        return Expect('}');
    }

    // Takes each string as a row of its own. ParseStrings would not do here, as it joins strings
    // that follow each other. Row count and length are left to the callers, which know the size
    // they need.
    bool ParseRows(PixelRows& rows) {
        if (!Expect('{'))
            return false;
        while (Peek().kind == TokenKind::String) {
            const Token& row = Take();
            rows.rows.emplace_back(row.text, row.line);
        }
        return Expect('}');
    }

    bool PackRows(const IconShape& shape, const PixelRows& rows, const std::map<char, int>& legend,
                  Bytes& data) {
        if (int(rows.rows.size()) != shape.size)
            return Fail(rows.line, "expected " + std::to_string(shape.size) + " rows, found " +
                                       std::to_string(rows.rows.size()));
        for (const auto& [row, line] : rows.rows) {
            if (int(row.size()) != shape.size)
                return Fail(line, "expected " + std::to_string(shape.size) +
                                      " pixels in the row, found " + std::to_string(row.size()));
            // Pixels enter from the right, so the leftmost one ends up in the highest bits. At one
            // bit, ".X......" gives 0x40; at four bits, indices 3 and 10 give 0x3A; at eight bits
            // each pixel is a byte. The depth must divide 8, or the count would step past it and
            // no byte would be written.
            int accumulator = 0;
            int bits = 0;
            for (char c : row) {
                const auto it = legend.find(c);
                if (it == legend.end())
                    return Fail(line, std::string("pixel '") + c + "' is not in the legend");
                accumulator = (accumulator << shape.depth) | it->second;
                bits += shape.depth;
                if (bits == 8) {
                    data.push_back(uint8_t(accumulator));
                    accumulator = 0;
                    bits = 0;
                }
            }
        }
        return true;
    }

    const std::vector<Token>& tokens_;
    size_t pos_ = 0;
    std::string file_;
    std::string error_;
};

// An empty file is read successfully as empty text; only a failed open or a read error gives
// false.
bool ReadWholeFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return !in.bad();
}

// Writes beside the target and renames, so that a failed run leaves the old file intact.
bool WriteWholeFile(const std::string& path, const Bytes& bytes) {
    // The result of creating the folder is not looked at, because opening the temporary file fails
    // if the folder is absent. The rename sets ec afresh.
    std::error_code ec;
    const auto parent = std::filesystem::path(path).parent_path();
    if (!parent.empty())
        std::filesystem::create_directories(parent, ec);
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // Closing before the test brings out errors from the last buffered bytes. The block also
        // ends the stream's life before the file is renamed.
        out.close();
        if (!out) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    std::filesystem::rename(temporary, path, ec);
    if (ec)
        std::remove(temporary.c_str());
    return !ec;
}

} // namespace

// Appends to out only when the whole text compiles, so a failure leaves the caller's list as it
// was.
bool CompileResourceText(std::string_view text, const std::string& fileName,
                         std::vector<CompiledResource>& out, std::string& error) {
    std::vector<Token> tokens;
    if (!Tokenize(text, tokens, error)) {
        // Tokenize is not given the file name, so it is added here. The parser's messages already
        // carry it.
        error = fileName + ":" + error;
        return false;
    }
    Parser parser(tokens, fileName);
    std::vector<CompiledResource> compiled;
    if (!parser.ParseFile(compiled)) {
        error = parser.error();
        return false;
    }
    out.insert(out.end(), std::make_move_iterator(compiled.begin()),
               std::make_move_iterator(compiled.end()));
    return true;
}

// Expects the arguments without the program's name, which would otherwise count as an input.
// Returns 2 for a wrong call, 1 for a failure and 0 on success.
int RunRezc(const std::vector<std::string>& args, std::ostream& diagnostics) {
    std::string output;
    std::vector<std::string> inputs;
    bool malformed = false;
    for (size_t i = 0; i < args.size(); ++i) {
        // A second -o, or one with nothing after it, falls through to the last branch and is
        // malformed, like any other argument that starts with a dash.
        if (args[i] == "-o" && i + 1 < args.size() && output.empty())
            output = args[++i];
        else if (!args[i].empty() && args[i][0] != '-')
            inputs.push_back(args[i]);
        else
            malformed = true;
    }
    if (malformed || output.empty() || inputs.empty()) {
        diagnostics << "usage: rezc -o OUTPUT.rsrc INPUT.r...\n";
        return 2;
    }

    std::vector<CompiledResource> compiled;
    for (const std::string& input : inputs) {
        std::string text;
        std::string error;
        if (!ReadWholeFile(input, text)) {
            diagnostics << input << ": cannot be read\n";
            return 1;
        }
        if (!CompileResourceText(text, input, compiled, error)) {
            diagnostics << error << "\n";
            return 1;
        }
    }

    // Two resources may share an id if their types differ, but not both, even across inputs. The
    // message names both places: "b.r:7: 'STR#' 128 is already defined at a.r:3". The pointers
    // lead into compiled, which must not grow from here on.
    std::map<std::pair<ResType, int16_t>, const CompiledResource*> seen;
    resources::ResourceMap map;
    for (const CompiledResource& c : compiled) {
        const auto [it, added] = seen.emplace(std::make_pair(c.entry.type, c.entry.id), &c);
        if (!added) {
            diagnostics << c.origin << ": " << TypeText(c.entry.type) << " " << c.entry.id
                        << " is already defined at " << it->second->origin << "\n";
            return 1;
        }
        map.entries.push_back(c.entry);
    }
    // The whole file is built in memory first, so resources that do not fit leave an existing
    // output untouched.
    std::vector<uint8_t> fork;
    if (resources::WriteResourceFork(map, fork) != noErr) {
        diagnostics << output << ": the resources exceed what a resource file can hold\n";
        return 1;
    }
    if (!WriteWholeFile(output, fork)) {
        diagnostics << output << ": cannot be written\n";
        return 1;
    }
    return 0;
}

} // namespace fv::rezc
