#pragma once
// The common base of every host interface: reference counting, as the host's
// automation objects count their users. The host and the module live in different
// shared objects; the interfaces are exported so that casts between them work across
// that boundary.
#include <atomic>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/error.h"

#define EVIDOR_HOST_INTERFACE __attribute__((visibility("default")))

namespace evidor {

// Slots 0 to 6 of every host interface belong here. Interfaces derive from it
// virtually, so an object that offers several interfaces has one count.
class EVIDOR_HOST_INTERFACE IUnknown {
 public:
  virtual void AddRef() = 0;
  virtual void Release() = 0;

 protected:
  virtual ~IUnknown() = default;
};

// Owning reference to a host object: adds a reference when it copies, releases when
// it lets go. Operations that hand out an object return it as a Ref that already
// holds its reference.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}  // NOLINT: a none reference converts implicitly
  // Takes a reference of its own to p.
  explicit Ref(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  // Takes over a reference that the caller already holds.
  static Ref Adopt(T* p) {
    Ref r;
    r.p_ = p;
    return r;
  }
  Ref(const Ref& o) : Ref(o.p_) {}
  Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& o) : Ref(static_cast<T*>(o.get())) {}  // NOLINT
  ~Ref() { reset(); }
  Ref& operator=(Ref o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  void reset() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

// The object's interface T, or none when the object does not offer it.
template <class T, class U>
Ref<T> QueryHost(U* object) {
  return Ref<T>(object ? dynamic_cast<T*>(object) : nullptr);
}

// The object's interface T; an object without it is an error. `name` is the
// interface's name for the message.
template <class T, class U>
Ref<T> CastHost(U* object, const char* name) {
  Ref<T> r = QueryHost<T>(object);
  if (!r) throw Error(std::string("Objekt hostitelské aplikace nepodporuje rozhraní ") + name);
  return r;
}

// Reference counting for implementations (the hosts, test hosts): derive from
// HostObject<Interfaces...>; the object deletes itself when its last reference goes.
template <class... Interfaces>
class HostObject : public Interfaces... {
 public:
  void AddRef() override { count_.fetch_add(1, std::memory_order_relaxed); }
  void Release() override {
    if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  // References held at this moment (tests watch that nothing is leaked or lost).
  int RefCount() const { return count_.load(); }

 protected:
  ~HostObject() override = default;

 private:
  std::atomic<int> count_{0};
};

// A new host object behind its first reference.
template <class T, class... Args>
Ref<T> MakeHostObject(Args&&... args) {
  return Ref<T>(new T(std::forward<Args>(args)...));
}

}  // namespace evidor
