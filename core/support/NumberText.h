// Numbers and their text with the system's decimal point.
//
// The system's decimal point and the framework's number parts ('NoPt' 200) are read once and
// kept for the life of the process.
#pragma once

// The system's decimal point character ('.' when the system has no number-parts table).
char GetLocalizedDecPointChar();
// The value of a Str255 number text. With `localized`, the text is written with the system's
// decimal point. A text of one character that is no digit is 0.0. Throws the class library's
// exception (the resource error, or -192) when the framework's number parts are missing.
double StrToDouble(const unsigned char* text, unsigned char localized);
// Writes the value with exactly `decimals` digits after the system's decimal point, cut (not
// rounded) to that many digits, into a Str255. A value whose text would pass 255 characters,
// or that is no finite number, gives an empty text.
void DoubleToStr(double value, unsigned char* text, short decimals);

namespace fv::numbertext {

// Forgets the remembered decimal point and number parts, so that the next use reads them
// again (for tests that change the system's decimal point).
void ForgetRemembered();

} // namespace fv::numbertext
