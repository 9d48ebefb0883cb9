#pragma once

// The calling types of the desktop-composition functions that the system libraries in the system
// folder ("dwmapi.dll", "user32.dll") export, laid out as the Windows API has them.

#include <cstdint>

namespace tavos {

using HRESULT = std::int32_t;
using BOOL = std::int32_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using ULONG = std::uint32_t;
using ULONGLONG = std::uint64_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using HANDLE = void *;
// A native window: the X11 window id on this system.
using HWND = struct HWND__ *;

constexpr HRESULT S_OK = 0;
constexpr HRESULT E_FAIL = HRESULT(0x80004005u);
constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057u);
constexpr BOOL FALSE = 0;
constexpr BOOL TRUE = 1;

inline bool succeeded(HRESULT result)
{
    return result >= 0;
}

struct LUID
{
    DWORD LowPart;
    std::int32_t HighPart;
};

struct RECT
{
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
};

struct MARGINS
{
    int cxLeftWidth;
    int cxRightWidth;
    int cyTopHeight;
    int cyBottomHeight;
};

struct DWM_BLURBEHIND
{
    DWORD dwFlags;
    BOOL fEnable;
    void *hRgnBlur;
    BOOL fTransitionOnMaximized;
};

// The window attribute that holds a window's caption-button bounds (a RECT).
constexpr DWORD DWMWA_CAPTION_BUTTON_BOUNDS = 5;

// SetWindowCompositionAttribute's argument and the accent policy it carries.
struct _WINCOMPATTRDATA
{
    DWORD attribute;
    void *data;
    ULONG dataSize;
};

constexpr DWORD WCA_ACCENT_POLICY = 19;

struct ACCENT_POLICY
{
    std::int32_t accentState;
    std::int32_t accentFlags;
    std::int32_t gradientColor;
    std::int32_t animationId;
};

enum : std::int32_t {
    ACCENT_DISABLED = 0,
    ACCENT_ENABLE_BLURBEHIND = 3,
};

} // namespace tavos
