#pragma once
// COM glue for the WebView2 SDK's callback interfaces: one object per callback, reference
// counted, answering QueryInterface for IUnknown and its own interface only.
#include <windows.h>
#include <wrl/client.h>

#include <atomic>
#include <string>
#include <utility>

#include "WebView2.h"

namespace launcher::shell {

using Microsoft::WRL::ComPtr;

template <class Interface, class Method>
class Callback;

template <class Interface, class... Args>
class Callback<Interface, HRESULT (Interface::*)(Args...)> {
 public:
  template <class Fn>
  class Object final : public Interface {
   public:
    Object(const IID& iid, Fn fn) : iid_(iid), fn_(std::move(fn)) {}
    virtual ~Object() = default;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
      ULONG left = --refs_;
      if (left == 0) delete this;
      return left;
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
      if (out == nullptr) return E_POINTER;
      if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid_)) {
        *out = static_cast<Interface*>(this);
        AddRef();
        return S_OK;
      }
      *out = nullptr;
      return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return fn_(args...); }

   private:
    const IID& iid_;
    Fn fn_;
    std::atomic<ULONG> refs_{1};
  };
};

// A new callback object implementing `Interface` (whose IID is `iid`) by `fn`.
template <class Interface, class Fn>
ComPtr<Interface> callback(const IID& iid, Fn fn) {
  using Object = typename Callback<Interface, decltype(&Interface::Invoke)>::template Object<Fn>;
  ComPtr<Interface> out;
  out.Attach(new Object(iid, std::move(fn)));
  return out;
}

// Takes a string the SDK allocated with CoTaskMemAlloc.
std::string take_string(LPWSTR text);

// A copy the SDK frees with CoTaskMemFree, as its getters must answer.
LPWSTR co_string(std::wstring_view text);

}  // namespace launcher::shell
