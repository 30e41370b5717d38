// Basic types and message numbers of the class library.
#pragma once

#include "toolbox/MacTypes.h"

// Messages and commands are numbers of the width of a long, as the system's own code declares
// them (`ObeyCommand(long, void*)`, `ListenToMessage(long, void*)`).
using MessageT = long;
using CommandT = long;
using PaneIDT = long;
using ClassIDT = FourCharCode;
using ResIDT = SInt16;
// 1-based positions in arrays; index_Bad (0) is no position.
using ArrayIndexT = SInt32;

enum ETriState : UInt8 {
    triState_Off = 0,
    triState_Latent = 1,
    triState_On = 2,
};

// Messages of attachments and broadcasters.
constexpr MessageT msg_Nothing = 0;
constexpr MessageT msg_AnyMessage = -2;
constexpr MessageT msg_Event = 810;
constexpr MessageT msg_DrawOrPrint = 811;
constexpr MessageT msg_Click = 812;
constexpr MessageT msg_AdjustCursor = 813;
constexpr MessageT msg_KeyPress = 814;
constexpr MessageT msg_CommandStatus = 815;

// Standard commands.
constexpr CommandT cmd_Nothing = 0;
constexpr CommandT cmd_About = 1;
constexpr CommandT cmd_New = 2;
constexpr CommandT cmd_Open = 3;
constexpr CommandT cmd_Close = 4;
constexpr CommandT cmd_Save = 5;
constexpr CommandT cmd_SaveAs = 6;
constexpr CommandT cmd_Revert = 7;
constexpr CommandT cmd_PageSetup = 8;
constexpr CommandT cmd_Print = 9;
constexpr CommandT cmd_Quit = 10;
constexpr CommandT cmd_Undo = 11;
constexpr CommandT cmd_Cut = 12;
constexpr CommandT cmd_Copy = 13;
constexpr CommandT cmd_Paste = 14;
constexpr CommandT cmd_Clear = 15;
constexpr CommandT cmd_SelectAll = 16;
