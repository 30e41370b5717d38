// Keeping a window of the class library on the main screen.
#pragma once

class LWindow;

// A position for the window's content that keeps the window inside the main screen's area for
// windows, below the room its title bar needs. The start is *left and *top when both pointers
// are given and both values are non-zero, else the window's present content position. With
// `move` the window goes there; the position is written back through non-null pointers.
void MoveWindowInsertInScreen(LWindow* window, short* left, short* top, unsigned char move);
