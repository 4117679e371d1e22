// The drawing services the program calls, in their 16-bit Windows shapes.
//
// Contract for every call here: handles are checked; a zero, stale or wrong-kind handle makes the
// call fail with its documented failure value (0, FALSE or CLR_INVALID) and never crashes.
// Drawing goes straight into the screen framebuffer, clipped to the part of the window that
// is visible (windows above it in the z-order are not drawn over). Colours are 0x00BBGGRR.
// All calls must be made while a platform context is current (see platform/platform.h).
#pragma once

#include "win16/wintypes.h"

#define CLR_INVALID 0xFFFFFFFF

// Device contexts. GetDC gives a context for the window's client area with default attributes:
// the default font, white background, black text, opaque background mode, R2_COPYPEN, pen at
// (0, 0). GetDC(0) gives a context for the whole screen. ReleaseDC returns 1 on success.
HDC GetDC(HWND hwnd);
int16_t ReleaseDC(HWND hwnd, HDC hdc);
// A memory context compatible with hdc (or with the screen for 0); it holds a 1 x 1 bitmap
// until another is selected.
HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);

// Selects a bitmap (memory contexts only), brush, pen or font; returns the previous object of
// that kind, or 0 on failure (a bitmap already selected into another context, a wrong handle).
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object);
// Deletes a bitmap, brush, pen or font. Stock objects are never deleted (TRUE, nothing done);
// an object selected into a context is not deleted (FALSE).
BOOL DeleteObject(HGDIOBJ object);
HGDIOBJ GetStockObject(int16_t index);
HBRUSH CreateSolidBrush(COLORREF colour);
HPEN CreatePen(int16_t style, int16_t width, COLORREF colour);
#define PS_SOLID 0
#define PS_DOT 2
#define PS_NULL 5

// Bitmaps, loaded from the module's resources by name (or MAKEINTRESOURCE number). They are
// kept as 4-bit palette images. 0 when there is no such bitmap.
HBITMAP LoadBitmap(HINSTANCE instance, LPCSTR name);

// Copies a rectangle; only SRCCOPY is supported. Clipped to the destination's visible area and
// to the source bitmap; FALSE for a bad context or raster operation.
BOOL BitBlt(HDC dest, int16_t x, int16_t y, int16_t width, int16_t height, HDC source,
            int16_t sourceX, int16_t sourceY, DWORD rop);

COLORREF SetBkColor(HDC hdc, COLORREF colour);
COLORREF SetTextColor(HDC hdc, COLORREF colour);
int16_t SetBkMode(HDC hdc, int16_t mode);
int16_t SetROP2(HDC hdc, int16_t mode);

// Draws exactly count characters with the context's font, top-left corner at (x, y), in the
// text colour on cells of the background colour (when the mode is OPAQUE).
BOOL TextOut(HDC hdc, int16_t x, int16_t y, LPCSTR text, int16_t count);
// Width in the low word and height in the high word of count characters of text.
DWORD GetTextExtent(HDC hdc, LPCSTR text, int16_t count);

// MoveTo returns the old position as MAKELONG(x, y); LineTo draws from the current position up
// to but not including the end point, in the pen's colour combined by the ROP2 mode.
DWORD MoveTo(HDC hdc, int16_t x, int16_t y);
BOOL LineTo(HDC hdc, int16_t x, int16_t y);
// Returns the colour set, or CLR_INVALID outside the visible area.
COLORREF SetPixel(HDC hdc, int16_t x, int16_t y, COLORREF colour);
COLORREF GetPixel(HDC hdc, int16_t x, int16_t y);

// Fills the rectangle, right and bottom edges excluded. Returns 1 on success, 0 otherwise.
int16_t FillRect(HDC hdc, const RECT* rect, HBRUSH brush);
// The client rectangle (0, 0, width, height).
void GetClientRect(HWND hwnd, RECT* rect);

// Draws an icon (from LoadIcon) with its transparency at (x, y).
BOOL DrawIcon(HDC hdc, int16_t x, int16_t y, HICON icon);
// Draws the rectangle's 1-pixel outline with the brush.
int16_t FrameRect(HDC hdc, const RECT* rect, HBRUSH brush);
