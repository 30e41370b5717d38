/*
 * Cuts a resource text into tokens in a single forward pass. Lexer::Run alternates between
 * skipping blanks and comments and calling Next, which picks a reader by the first character; the
 * reader moves the shared position past its token. The list is closed by an extra token that
 * carries the last line, so parsers can look ahead without running off the end. The first fault
 * stops the run and is reported as "line: message", with no file name.
 */
#include "RezLexer.h"

#include "toolbox/HexDigits.h"

#include <cctype>

namespace fv::rezc {

namespace {

// The cast matters: the character functions of the C library are undefined for negative values,
// which bytes of UTF-8 text become where char is signed.
bool IsIdentStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool IsIdentChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Good for one run, since the position and the line move forward and are not reset. It holds a
// view, so the text must outlive it.
class Lexer {
public:
    explicit Lexer(std::string_view text) : text_(text) {}

    bool Run(std::vector<Token>& tokens, std::string& error) {
        while (true) {
            SkipSpaceAndComments();
            if (pos_ >= text_.size())
                break;
            Token token;
            token.line = line_;
            if (!Next(token)) {
                error = std::to_string(line_) + ": " + error_;
                return false;
            }
            tokens.push_back(std::move(token));
        }
        Token end;
        end.line = line_;
        tokens.push_back(end);
        return true;
    }

private:
    // Answers '\0' past the end, which spares most callers a bounds check. A zero byte in the text
    // looks the same, so loops that accept arbitrary bytes compare pos_ with the size as well.
    char Peek(size_t ahead = 0) const {
        return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
    }

    bool Fail(std::string message) {
        error_ = std::move(message);
        return false;
    }

    // The one place that counts lines. That is enough because no token may contain a raw line
    // break: strings, type codes and hex strings all fail at one.
    void SkipSpaceAndComments() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                ++pos_;
            } else if (c == '#') {
                // Stops in front of the line break, so that the branch above counts it.
                while (pos_ < text_.size() && text_[pos_] != '\n')
                    ++pos_;
            } else {
                return;
            }
        }
    }

    bool Next(Token& token) {
        const char c = Peek();
        if (IsIdentStart(c)) {
            token.kind = TokenKind::Identifier;
            while (IsIdentChar(Peek()))
                token.text += text_[pos_++];
            return true;
        }
        // A minus sign belongs to a number only when a digit follows directly; alone, or before a
        // blank, it is an unexpected character.
        if (std::isdigit(static_cast<unsigned char>(c)) ||
            (c == '-' && std::isdigit(static_cast<unsigned char>(Peek(1)))))
            return ReadNumber(token);
        if (c == '"')
            return ReadString(token);
        if (c == '\'')
            return ReadTypeCode(token);
        if (c == '$' && Peek(1) == '"')
            return ReadHex(token);
        if (std::string_view("(){},=;").find(c) != std::string_view::npos) {
            token.kind = TokenKind::Punct;
            token.text = std::string(1, c);
            ++pos_;
            return true;
        }
        return Fail(std::string("unexpected character '") + c + "'");
    }

    // Reads decimal or 0x numbers with an optional minus sign in front, so -0x10 is -16.
    bool ReadNumber(Token& token) {
        token.kind = TokenKind::Number;
        const bool negative = Peek() == '-';
        if (negative)
            ++pos_;
        int base = 10;
        if (Peek() == '0' && (Peek(1) == 'x' || Peek(1) == 'X')) {
            base = 16;
            pos_ += 2;
        }
        // Values past 32 bits fit no field; stopping there keeps the arithmetic in range.
        constexpr int64_t kLimit = int64_t(1) << 33;
        int64_t value = 0;
        int digits = 0;
        // Runs over letters as well as digits, so that 12ab is one malformed number and not 12
        // followed by a name.
        while (IsIdentChar(Peek())) {
            const int d = HexDigitValue(Peek());
            if (d < 0 || d >= base)
                return Fail("malformed number");
            value = value * base + d;
            // Checked after each digit: the value is at most 2^33 before the next step, and 16
            // times that is far inside 64 bits.
            if (value > kLimit)
                return Fail("number out of range");
            ++digits;
            ++pos_;
        }
        // Catches a 0x with nothing behind it.
        if (digits == 0)
            return Fail("malformed number");
        token.number = negative ? -value : value;
        return true;
    }

    bool ReadString(Token& token) {
        token.kind = TokenKind::String;
        ++pos_;
        while (true) {
            if (pos_ >= text_.size() || Peek() == '\n')
                return Fail("unterminated string");
            const char c = text_[pos_++];
            if (c == '"')
                return true;
            if (c != '\\') {
                token.text += c;
                continue;
            }
            switch (Peek()) {
            case '"':
            case '\\':
                token.text += Peek();
                break;
            case 'n':
                token.text += '\n';
                break;
            case 'r':
                token.text += '\r';
                break;
            case 't':
                token.text += '\t';
                break;
            default:
                return Fail("unknown escape in string");
            }
            ++pos_;
        }
    }

    // There are no escapes here, so a type code cannot contain a single quote.
    bool ReadTypeCode(Token& token) {
        token.kind = TokenKind::TypeCode;
        ++pos_;
        while (pos_ < text_.size() && Peek() != '\'' && Peek() != '\n')
            token.text += text_[pos_++];
        if (Peek() != '\'')
            return Fail("unterminated type code");
        ++pos_;
        if (token.text.size() != 4)
            return Fail("a type code has four characters: '" + token.text + "'");
        // Keeps each character to one byte with a clear top bit, which the packing in
        // LayoutParser::Identifier relies on.
        for (char ch : token.text) {
            if (static_cast<unsigned char>(ch) < 0x20 || static_cast<unsigned char>(ch) > 0x7E)
                return Fail("a type code holds printable ASCII characters only");
        }
        return true;
    }

    bool ReadHex(Token& token) {
        token.kind = TokenKind::Hex;
        pos_ += 2;
        // The high half of a byte that waits for its low half, or -1 when none does. "4F 4B"
        // yields the two bytes 4F and 4B; blanks are skipped even inside a pair, so "4 F" is 4F as
        // well.
        int pending = -1;
        while (true) {
            if (pos_ >= text_.size() || Peek() == '\n')
                return Fail("unterminated hex string");
            const char c = text_[pos_++];
            if (c == '"')
                break;
            if (c == ' ' || c == '\t')
                continue;
            const int d = HexDigitValue(c);
            if (d < 0)
                return Fail(std::string("not a hex digit: '") + c + "'");
            if (pending < 0) {
                pending = d;
            } else {
                token.text += char((pending << 4) | d);
                pending = -1;
            }
        }
        if (pending >= 0)
            return Fail("odd number of hex digits");
        return true;
    }

    std::string_view text_;
    size_t pos_ = 0;
    int line_ = 1;
    std::string error_;
};

} // namespace

// Discards what `tokens` held before. After a failure it contains the tokens read up to the fault,
// without the closing one, and must not be parsed.
bool Tokenize(std::string_view text, std::vector<Token>& tokens, std::string& error) {
    tokens.clear();
    return Lexer(text).Run(tokens, error);
}

} // namespace fv::rezc
