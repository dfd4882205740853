#pragma once
// Reference counting and event lists for the stand-in's COM objects.
#include <winsock2.h>
#include <windows.h>
#include <wrl/client.h>

#include "WebView2.h"

#include <atomic>
#include <initializer_list>
#include <map>
#include <vector>

namespace standin {

using Microsoft::WRL::ComPtr;

// Implements IUnknown for `Base` (a generated stub), answering IUnknown and the IIDs given.
template <class Base>
class Com : public Base {
 public:
  explicit Com(std::initializer_list<const IID*> iids) : iids_(iids) {}
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    bool known = IsEqualIID(riid, IID_IUnknown);
    for (const IID* iid : iids_) known = known || IsEqualIID(riid, *iid);
    if (!known) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    *out = static_cast<Base*>(this);
    AddRef();
    return S_OK;
  }

 private:
  std::vector<const IID*> iids_;
  std::atomic<ULONG> refs_{1};
};

// The handlers of one event, in the order they were added.
template <class Handler>
class Handlers {
 public:
  HRESULT add(Handler* handler, EventRegistrationToken* token) {
    if (handler == nullptr || token == nullptr) return E_INVALIDARG;
    token->value = ++next_;
    list_[token->value] = handler;
    return S_OK;
  }
  HRESULT remove(EventRegistrationToken token) {
    list_.erase(token.value);
    return S_OK;
  }
  bool empty() const { return list_.empty(); }
  // A copy first: a handler may remove itself, or another, while it runs.
  template <class... Args>
  void raise(Args... args) {
    auto copy = list_;
    for (auto& [token, handler] : copy) handler->Invoke(args...);
  }

 private:
  std::map<INT64, ComPtr<Handler>> list_;
  INT64 next_ = 0;
};

// A getter's answer: another reference to what `from` holds (ComPtr's CopyTo needs __uuidof,
// which MinGW has for no WebView2 interface).
template <class T, class Interface>
HRESULT hand_out(const ComPtr<T>& from, Interface** out) {
  if (out == nullptr) return E_POINTER;
  *out = from.Get();
  if (*out != nullptr) (*out)->AddRef();
  return S_OK;
}

template <class T, class... Args>
ComPtr<T> make(Args&&... args) {
  ComPtr<T> out;
  out.Attach(new T(std::forward<Args>(args)...));
  return out;
}

}  // namespace standin
