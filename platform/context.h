// The platform context: every piece of platform state hangs off one of these, so that a test
// can make a fresh one. Subsystems keep their state in a per-context object of their own type,
// made on first use through Context::Get<T>() (T must be default-constructible), and share one
// table of 16-bit handles.
#pragma once

#include <cassert>
#include <cstdint>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/backend.h"
#include "platform/platform.h"
#include "shell/wintypes.h"

namespace platform {

enum class HandleKind : uint8_t {
    Free = 0,
    Window,
    DeviceContext,
    Bitmap,
    Brush,
    Pen,
    Font,
    Icon,
    Cursor,
    Menu,
    Instance,
    Module,  // a module that is not a resource module (the stand-in pen extension)
};

// 16-bit handles with a kind tag. Numbers are handed out round-robin, so a stale handle keeps
// failing until all 65535 numbers have been used again.
class HandleTable {
  public:
    HANDLE Allocate(HandleKind kind, void* object);
    void Free(HANDLE handle);
    // The object behind a live handle of that kind, or nullptr.
    void* Lookup(HANDLE handle, HandleKind kind) const;
    template <class T>
    T* Get(HANDLE handle, HandleKind kind) const {
        return static_cast<T*>(Lookup(handle, kind));
    }
    HandleKind KindOf(HANDLE handle) const { return slots_[handle].kind; }
    int CountLive(HandleKind kind) const;

  private:
    struct Slot {
        HandleKind kind = HandleKind::Free;
        void* object = nullptr;
    };
    std::vector<Slot> slots_ = std::vector<Slot>(65536);
    uint32_t next_ = 1;
};

class Context {
  public:
    Context(const Options& options, std::unique_ptr<Backend> backend);
    ~Context();

    const Options& options() const { return options_; }
    Options& mutableOptions() { return options_; }
    HandleTable& handles() { return handles_; }
    Backend& backend() { return *backend_; }
    void SetBackend(std::unique_ptr<Backend> backend) { backend_ = std::move(backend); }

    template <class T>
    T& Get() {
        auto it = parts_.find(std::type_index(typeid(T)));
        if (it == parts_.end()) {
            auto holder = std::make_unique<Holder<T>>();
            T* raw = &holder->value;
            order_.push_back(std::type_index(typeid(T)));
            parts_.emplace(std::type_index(typeid(T)), std::move(holder));
            return *raw;
        }
        return static_cast<Holder<T>*>(it->second.get())->value;
    }

  private:
    struct HolderBase {
        virtual ~HolderBase() = default;
    };
    template <class T>
    struct Holder : HolderBase {
        T value;
    };
    Options options_;
    HandleTable handles_;
    std::unique_ptr<Backend> backend_;
    std::unordered_map<std::type_index, std::unique_ptr<HolderBase>> parts_;
    std::vector<std::type_index> order_;  // parts are destroyed newest first
};

// Used by ScopedContext (which also gives a context its headless backend when it has none).
Context* CurrentOrNull();
void SetCurrent(Context* context);

}  // namespace platform
