// The system's Shift-JIS texts and the UTF-16 of the Windows W functions.
// On a code-page-932 system the A functions take the Shift-JIS bytes as they
// are; on any other code page the texts are converted here, with code page
// 932 named explicitly, so that Japanese names work on every Windows.
#pragma once

#include <string>

// True when the process's ANSI code page is 932 (Shift-JIS).
bool AnsiCodePageIsShiftJis();

// Converts a zero-terminated Shift-JIS text. False when a byte sequence is
// no character (a lone lead byte, an undefined code).
bool SjisToWide(const char* sjis, std::wstring& wide);
// Converts UTF-16 to Shift-JIS. False when a character has no Shift-JIS
// form (no best-fit substitutes are taken).
bool WideToSjis(const wchar_t* wide, std::string& sjis);
