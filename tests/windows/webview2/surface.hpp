#pragma once
// The view's child window: shows the page's latest frame and hands the player's mouse and keys
// to the browser, so the Wine window looks and answers like the real view.
#include "channel.hpp"

#include <functional>
#include <string>

namespace standin {

class Surface {
 public:
  Surface(HWND parent, RECT bounds, std::function<void(Json)> input);
  ~Surface();
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  void move(const RECT& bounds);
  void set_visible(bool visible);
  void focus();
  void reparent(HWND parent);
  void show(const std::string& png);  // a frame as PNG bytes

 private:
  static LRESULT CALLBACK proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT on_message(UINT message, WPARAM wparam, LPARAM lparam);
  void mouse(const char* type, LPARAM at, const char* button, int clicks);
  HWND window_ = nullptr;
  HBITMAP frame_ = nullptr;
  int frame_width_ = 0, frame_height_ = 0;
  std::function<void(Json)> input_;
};

}  // namespace standin
