// Splits a resource text into tokens (the language is described in main.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fv::rezc {

enum class TokenKind {
    Identifier, // resource, pixels, byte, purgeable, ...
    Number,     // 12, -5, 0x1F
    String,     // "text", escapes processed, still UTF-8
    TypeCode,   // 'STR#': its four bytes in `text`
    Hex,        // $"0A0B": the bytes in `text`
    Punct,      // one of ( ) { } , = ; in `text`
    End,
};

struct Token {
    TokenKind kind = TokenKind::End;
    std::string text;
    int64_t number = 0;
    int line = 0;
};

// Tokenizes the whole text; false with `error` ("line: message" without the file) on a
// malformed token.
bool Tokenize(std::string_view text, std::vector<Token>& tokens, std::string& error);

} // namespace fv::rezc
