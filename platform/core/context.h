// platform/core/ owns the context and its handle table, the clock (clock.h), the termination
// flag (termination.h) and lParam pointer tokens (lparam_pointers.h): what every other part
// needs and what calls nothing back. It may include backends/backend.h, the headless backend
// (a context starts on it), shell/wintypes.h and platform.h.
//
// The platform context: every piece of platform state hangs off one of these, so that a test
// can make a fresh one. Subsystems keep their state in a per-context object of their own type,
// made on first use through Context::Get<T>() (T must be default-constructible), and share one
// table of 16-bit handles.
#pragma once

#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/backends/backend.h"
#include "platform/platform.h"
#include "win16/wintypes.h"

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
    HandleKind KindOf(HANDLE handle) const { return kinds_[handle]; }
    int CountLive(HandleKind kind) const;

  private:
    // Kinds and objects apart: a slot of both would be padded to 16 bytes, and the table is a
    // good part of what a saver in a host's window keeps resident.
    std::vector<HandleKind> kinds_ = std::vector<HandleKind>(65536, HandleKind::Free);
    std::vector<void*> objects_ = std::vector<void*>(65536, nullptr);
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

    // Called many times in every drawing call, so a part is found by its type's number
    // rather than by hashing the type.
    template <class T>
    T& Get() {
        const size_t id = PartId<T>();
        if (id < parts_.size() && parts_[id] != nullptr)
            return static_cast<Holder<T>*>(parts_[id].get())->value;
        if (id >= parts_.size())
            parts_.resize(id + 1);
        auto holder = std::make_unique<Holder<T>>();
        T* raw = &holder->value;
        parts_[id] = std::move(holder);
        order_.push_back(id);
        return *raw;
    }

  private:
    struct HolderBase {
        virtual ~HolderBase() = default;
    };
    // A number of its own for each type of part, the same in every context.
    static size_t NextPartId() {
        static std::atomic<size_t> next{0};
        return next++;
    }
    template <class T>
    static size_t PartId() {
        static const size_t id = NextPartId();
        return id;
    }
    template <class T>
    struct Holder : HolderBase {
        T value;
    };
    Options options_;
    HandleTable handles_;
    std::unique_ptr<Backend> backend_;
    std::vector<std::unique_ptr<HolderBase>> parts_;  // by PartId; null where not made here
    std::vector<size_t> order_;                       // parts are destroyed newest first
};

}  // namespace platform
