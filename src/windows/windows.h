#pragma once
// The window stack: overlapping text windows in a ring of records under the
// root (the whole screen), each holding a saved copy of its own cells.
//
// The face of the windows folder: the ring and the window operations (here)
// and the prompt window with the cursor services (prompt.h), for the listing,
// the commands and the shell. current_window.h is the folder's own.

#include <cstdint>

#include "common/counted_string.h"

struct WindowRecord {
    std::uint8_t X1, Y1, X2, Y2;  // rectangle, frame included, absolute
    std::uint8_t CursorX, CursorY;  // relative to the text area, saved when covered
    std::uint8_t Id;
    std::uint16_t SavedSize;
    std::uint8_t* SavedCells;  // CellBlock of SavedSize bytes, owned by the record
    WindowRecord* Next;        // the record below; the root's Next is the top window
    WindowRecord* Prev;        // the record above; the root's Prev is the lowest window
    std::uint8_t Framed;
};

extern WindowRecord* RootWindow;

void InitWindows();
bool WindowExists(std::uint8_t id);
void FindWindow(std::uint8_t id, WindowRecord*& rec);
void UnlinkWindow(WindowRecord*& removed, WindowRecord* rec);
void LinkWindow(WindowRecord* rec, WindowRecord* anchor);
void DiscardWindow(std::uint8_t id);
void SetTextAttr(std::uint8_t attr);
void GetCursorPos(std::uint8_t& x, std::uint8_t& y);
void SaveRect(std::uint8_t* block, std::uint8_t x1, std::uint8_t y1, std::uint8_t x2, std::uint8_t y2);
void RestoreRect(const std::uint8_t* block, std::uint8_t x1, std::uint8_t y1, std::uint8_t x2, std::uint8_t y2);

void OpenWindow(std::uint8_t id, std::uint8_t x1, std::uint8_t y1, std::uint8_t x2, std::uint8_t y2,
                std::uint8_t areaAttr, std::uint8_t frameAttr, const CountedString<255>& title,
                const CountedString<255>& frameChars);
void ActivateWindow(std::uint8_t id);
void CloseActiveWindow();
void DrawFrame(std::uint8_t x1, std::uint8_t y1, std::uint8_t x2, std::uint8_t y2, const CountedString<255>& title,
               const CountedString<255>& frameChars, std::uint8_t attr);
