// Owners of the Win32 handles the backend makes: each frees its handle
// when it goes.
#pragma once

#include "winapi.h"

#include <utility>

namespace vcl {
namespace win32 {

// A window; destroying its owner or parent first is harmless.
class Window {
public:
    Window() = default;
    explicit Window(HWND h) : h_(h) {}
    ~Window() { reset(); }
    Window(Window&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
    Window& operator=(Window&& o) noexcept
    {
        if (this != &o) {
            reset();
            h_ = std::exchange(o.h_, nullptr);
        }
        return *this;
    }
    HWND get() const { return h_; }
    void reset()
    {
        if (h_ && IsWindow(h_))
            DestroyWindow(h_);
        h_ = nullptr;
    }

private:
    HWND h_ = nullptr;
};

// A GDI object (a font); deleted once nothing selects it.
class GdiObject {
public:
    GdiObject() = default;
    explicit GdiObject(HGDIOBJ h) : h_(h) {}
    ~GdiObject()
    {
        if (h_)
            DeleteObject(h_);
    }
    GdiObject(GdiObject&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
    GdiObject& operator=(GdiObject&& o) noexcept
    {
        std::swap(h_, o.h_);
        return *this;
    }
    HGDIOBJ get() const { return h_; }

private:
    HGDIOBJ h_ = nullptr;
};

// The screen's device context with an object selected into it for the
// owner's lifetime.
class ScreenDC {
public:
    explicit ScreenDC(HGDIOBJ selected) : dc_(GetDC(nullptr)), old_(SelectObject(dc_, selected)) {}
    ~ScreenDC()
    {
        SelectObject(dc_, old_);
        ReleaseDC(nullptr, dc_);
    }
    ScreenDC(const ScreenDC&) = delete;
    ScreenDC& operator=(const ScreenDC&) = delete;
    HDC get() const { return dc_; }

private:
    HDC dc_;
    HGDIOBJ old_;
};

} // namespace win32
} // namespace vcl
