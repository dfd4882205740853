/*
 * Paints a browser page's frames in a child window and turns the window's messages into JSON input
 * for the browser. Frames come in through show, which decodes the PNG to a bitmap and invalidates
 * the window; the next WM_PAINT stretches that bitmap over the client area. Input goes the other
 * way: proc finds the Surface stored in the window's user data, and on_message builds one JSON
 * object per event and passes it to the callback given at construction. The window and the current
 * bitmap belong to the Surface and go with it.
 */
#include "surface.hpp"

#include <wincodec.h>
#include <windowsx.h>
#include <wrl/client.h>

namespace standin {
namespace {

constexpr const wchar_t* kClass = L"WebView2StandInSurface";
using Microsoft::WRL::ComPtr;

// PNG bytes to a top-down 32-bit bitmap, through the system's imaging codecs.
HBITMAP decode(const std::string& png, int& width, int& height) {
  // WIC is reached through COM, so the calling thread must have COM initialised; otherwise this
  // first call fails and decode returns null.
  ComPtr<IWICImagingFactory> factory;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory)))) return nullptr;
  // The stream reads straight from the string's memory without copying it, so png has to stay
  // alive until CopyPixels below has run.
  ComPtr<IWICStream> stream;
  if (FAILED(factory->CreateStream(&stream)) ||
      FAILED(stream->InitializeFromMemory(reinterpret_cast<BYTE*>(const_cast<char*>(png.data())), static_cast<DWORD>(png.size())))) {
    return nullptr;
  }
  ComPtr<IWICBitmapDecoder> decoder;
  ComPtr<IWICBitmapFrameDecode> frame;
  ComPtr<IWICFormatConverter> converter;
  // The converter gives blue, green, red, alpha byte order whatever the PNG holds, which is the
  // order a 32-bit DIB keeps in memory.
  if (FAILED(factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand, &decoder)) ||
      FAILED(decoder->GetFrame(0, &frame)) || FAILED(factory->CreateFormatConverter(&converter)) ||
      FAILED(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0,
                                   WICBitmapPaletteTypeCustom))) {
    return nullptr;
  }
  UINT w = 0, h = 0;
  converter->GetSize(&w, &h);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = static_cast<LONG>(w);
  // A negative height makes the DIB top-down, matching the row order WIC writes; a positive one
  // would show the picture upside down.
  info.bmiHeader.biHeight = -static_cast<LONG>(h);
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr) return nullptr;
  // At 4 bytes a pixel the rows need no padding: an 800 by 600 frame has a stride of 3200 and
  // takes 1,920,000 bytes.
  if (FAILED(converter->CopyPixels(nullptr, w * 4, w * h * 4, static_cast<BYTE*>(bits)))) {
    DeleteObject(bitmap);
    return nullptr;
  }
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return bitmap;
}

// Packs the held keys into one number, so Ctrl with Shift gives 2 | 8 = 10. The high bit of
// GetKeyState means the key is down; the low bit is only the toggle state.
int modifiers() {
  int m = 0;
  if (GetKeyState(VK_MENU) & 0x8000) m |= 1;
  if (GetKeyState(VK_CONTROL) & 0x8000) m |= 2;
  if (GetKeyState(VK_SHIFT) & 0x8000) m |= 8;
  return m;
}

}  // namespace

Surface::Surface(HWND parent, RECT bounds, std::function<void(Json)> input) : input_(std::move(input)) {
  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  // Without this style Windows sends a second WM_LBUTTONDOWN instead of WM_LBUTTONDBLCLK, and no
  // click would ever be counted as 2.
  type.style = CS_DBLCLKS;
  type.lpfnWndProc = &Surface::proc;
  type.hInstance = GetModuleHandleW(nullptr);
  type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  type.lpszClassName = kClass;
  // For a second Surface this fails because the class already exists; the result is ignored since
  // the registered class serves them all.
  RegisterClassExW(&type);
  window_ = CreateWindowExW(0, kClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, bounds.left, bounds.top,
                            bounds.right - bounds.left, bounds.bottom - bounds.top, parent, nullptr, type.hInstance, this);
}

Surface::~Surface() {
  if (window_ != nullptr) {
    // DestroyWindow still sends messages to proc. With the pointer cleared they go to
    // DefWindowProcW and no input is reported from a Surface being torn down.
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
  if (frame_ != nullptr) DeleteObject(frame_);
}

void Surface::move(const RECT& b) {
  MoveWindow(window_, b.left, b.top, b.right - b.left, b.bottom - b.top, TRUE);
}

void Surface::set_visible(bool visible) { ShowWindow(window_, visible ? SW_SHOWNA : SW_HIDE); }

void Surface::focus() { SetFocus(window_); }

void Surface::reparent(HWND parent) { SetParent(window_, parent); }

void Surface::show(const std::string& png) {
  int w = 0, h = 0;
  HBITMAP next = decode(png, w, h);
  // A frame that cannot be decoded leaves the previous one on screen.
  if (next == nullptr) return;
  if (frame_ != nullptr) DeleteObject(frame_);
  frame_ = next;
  frame_width_ = w;
  frame_height_ = h;
  InvalidateRect(window_, nullptr, FALSE);
}

LRESULT CALLBACK Surface::proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* made = reinterpret_cast<Surface*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    made->window_ = window;  // before CreateWindowExW returns it
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(made));
  }
  // Messages that arrive before WM_NCCREATE find no pointer yet and get the default handling.
  auto* surface = reinterpret_cast<Surface*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (surface == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  return surface->on_message(message, wparam, lparam);
}

void Surface::mouse(const char* type, LPARAM at, const char* button, int clicks) {
  input_({{"op", "mouse"}, {"type", type}, {"x", GET_X_LPARAM(at)}, {"y", GET_Y_LPARAM(at)}, {"button", button},
          {"clicks", clicks}, {"modifiers", modifiers()}});
}

LRESULT Surface::on_message(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window_, &paint);
      RECT client;
      GetClientRect(window_, &client);
      if (frame_ != nullptr) {
        HDC source = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(source, frame_);
        SetStretchBltMode(dc, HALFTONE);
        StretchBlt(dc, 0, 0, client.right, client.bottom, source, 0, 0, frame_width_, frame_height_, SRCCOPY);
        // The bitmap must be out of the DC before show may delete it, since GDI does not delete a
        // selected bitmap.
        SelectObject(source, old);
        DeleteDC(source);
      } else {
        FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));  // the runtime's blank view
      }
      EndPaint(window_, &paint);
      return 0;
    }
    case WM_ERASEBKGND:
      // Claims the background is erased: WM_PAINT covers the whole client area, so erasing first
      // would only flicker.
      return 1;
    case WM_MOUSEACTIVATE:
      SetFocus(window_);
      return MA_ACTIVATE;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      SetFocus(window_);
      mouse("mousePressed", lparam, "left", message == WM_LBUTTONDBLCLK ? 2 : 1);
      return 0;
    case WM_LBUTTONUP:
      mouse("mouseReleased", lparam, "left", 1);
      return 0;
    case WM_RBUTTONDOWN:
      mouse("mousePressed", lparam, "right", 1);
      return 0;
    case WM_RBUTTONUP:
      mouse("mouseReleased", lparam, "right", 1);
      return 0;
    case WM_MOUSEMOVE:
      // Only a left-button drag is named; moving with the right button held counts as "none".
      mouse("mouseMoved", lparam, (wparam & MK_LBUTTON) ? "left" : "none", 0);
      return 0;
    case WM_MOUSEWHEEL: {
      // Wheel messages carry screen coordinates, unlike the other mouse messages, so they are
      // converted first. The delta is negated: one notch forward, 120, becomes a deltaY of -120.
      POINT at{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      ScreenToClient(window_, &at);
      input_({{"op", "mouse"}, {"type", "mouseWheel"}, {"x", at.x}, {"y", at.y}, {"deltaY", -GET_WHEEL_DELTA_WPARAM(wparam)},
              {"button", "none"}, {"clicks", 0}, {"modifiers", modifiers()}});
      return 0;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP:
      input_({{"op", "key"}, {"type", (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) ? "rawKeyDown" : "keyUp"},
              {"code", static_cast<int>(wparam)}, {"modifiers", modifiers()}});
      // System keys also go on to Windows, which keeps Alt+F4 and the menu keys working.
      return message == WM_SYSKEYDOWN || message == WM_SYSKEYUP ? DefWindowProcW(window_, message, wparam, lparam) : 0;
    case WM_CHAR:
      // Control characters are left out: Enter (13) and Backspace (8) reach the browser only as
      // key events.
      if (wparam >= 0x20) {
        wchar_t text[2] = {static_cast<wchar_t>(wparam), 0};
        input_({{"op", "key"}, {"type", "char"}, {"text", utf8(text)}, {"modifiers", modifiers()}});
      }
      return 0;
    case WM_SETFOCUS:
      input_({{"op", "focus"}, {"reason", -1}});
      return 0;
    case WM_KILLFOCUS:
      input_({{"op", "blur"}});
      return 0;
    default:
      return DefWindowProcW(window_, message, wparam, lparam);
  }
}

}  // namespace standin
