// rezc: compiles resource texts into a resource file.
//
//     rezc -o OUTPUT.rsrc INPUT.r...
//
// The output is a classic resource file held in a data fork (as a bundle's
// Contents/Resources/*.rsrc is). Errors name the file and line ("strings.r:12: ...") and end
// the run with status 1, leaving any earlier output untouched.
//
// The resource text
// -----------------
// A text is a list of resources. `#` starts a comment that runs to the end of the line.
// Strings are written in double quotes, in UTF-8, and stored as Mac Roman. They understand
// the escapes \" (quote), \\ (backslash), \n, \r and \t, and strings written one after
// another are joined. Numbers are decimal or hexadecimal (0x1F) and may be negative.
//
//     resource 'TYPE' (id, "optional name", attribute...) { body }
//
// The type is four printable ASCII characters; the id runs from -32768 to 32767; the
// attributes are sysheap, purgeable, locked, protected and preload. A type and id may be
// defined once across all inputs. What the body holds depends on the type:
//
// 'STR#', a string list: the strings separated by commas (a trailing comma is allowed).
//
//     resource 'STR#' (16060, "Driver files") {
//         "QVR7731P.dat",        # 1
//         "Quelmora 7100K",      # 2
//     }
//
// 'STR ', one string:
//
//     resource 'STR ' (128) { "Quelmora 7100K" }
//
// Icons, as pixel art: 'ICN#' and 'ics#' (one bit, with their mask), 'icl4' and 'ics4'
// (16 colours), 'icl8' and 'ics8' (256 colours). The big icons are 32 pixels square, the
// small ones 16. A `pixels` section holds one string per row, one character per pixel; the
// one-bit types also take a `mask` section of the same form. Characters map to colour
// indexes through the legend: '.' is 0 (white) and 'X' the last index (black) unless a
// `legend` section says otherwise; it may add any printable character. Colour indexes are
// those of the system's standard palettes.
//
//     resource 'ics4' (18000) {
//         legend { "g" = 13, "b" = 6 }
//         pixels {
//             "................"
//             ...                   # 16 rows of 16 pixels
//         }
//     }
//
// 'PICT', a picture as pixel art, recorded by QuickDraw: a `legend` maps characters to a
// grey level (one number) or to red, green and blue (three numbers), each 0 to 0xFFFF; '.'
// is white and 'X' black unless the legend says otherwise. Every row of `pixels` is as long
// as the first. A 'PICT' may also be written as a list of items (below).
//
//     resource 'PICT' (16100) {
//         legend { "g" = 0x8888, "r" = 0xFFFF 0 0 }
//         pixels { "X.g" "gXr" }
//     }
//
// Any other type: a list of items, each appending its bytes (all numbers big-endian), with
// optional commas between them:
//
//     $"0A0B 0C"          raw bytes in hexadecimal, spaces allowed
//     byte 7              one byte; word: two bytes; long: four bytes (long also takes a
//                         type code: long 'QVLR')
//     pstring "text"      a length byte and the text
//     cstring "text"      the text and a NUL byte
//     text "text"         the text alone
//
//     resource 'FVtp' (128) { long 7, byte 1, byte 0 }
//
// 'PPob', a window layout: a tree of panes, described in RezLayout.h.

#include "RezCompiler.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    return fv::rezc::RunRezc(std::vector<std::string>(argv + 1, argv + argc), std::cerr);
}
