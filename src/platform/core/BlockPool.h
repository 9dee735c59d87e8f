#pragma once
// Storage for components that are made and dropped by the hundred at every scene load (restores attach one to
// each object they switch). Their blocks, object and shared count together, come from a free list of blocks of
// one size instead of the general heap: taking one is a pop, giving it back a push, and the next load takes the
// same blocks again. Blocks are carved from chunks that are kept for the life of the process (reachable from
// the pool, so no leak is reported), so memory held is the most that was ever in use at once.
//
// Like every engine object, these are made and freed on the main thread; the pool takes no lock.
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define ZR_POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define ZR_POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define ZR_POOL_POISON(p, n) ((void)(p), (void)(n))
#define ZR_POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace zr {

template <size_t Size, size_t Align>
class BlockPool {
 public:
  static BlockPool& Instance() {
    static BlockPool* pool = new BlockPool;  // never destroyed: blocks may come back during static teardown
    return *pool;
  }
  // A free block is poisoned under the address checker, so a use after it was given back is reported.
  void* Take() {
    if (!_free) Grow();
    Block* b = _free;
    ZR_POOL_UNPOISON(b, sizeof(Block));
    _free = b->next;
    return b;
  }
  void Give(void* p) noexcept {
    Block* b = static_cast<Block*>(p);
    b->next = _free;
    ZR_POOL_POISON(b, sizeof(Block));
    _free = b;
  }

 private:
  union Block {
    Block* next;
    alignas(Align) unsigned char bytes[Size];
  };
  static constexpr size_t CHUNK = 64;
  void Grow() {
    auto chunk = std::make_unique<Block[]>(CHUNK);
    for (size_t i = CHUNK; i-- > 0;) {
      chunk[i].next = _free;
      ZR_POOL_POISON(&chunk[i], sizeof(Block));
      _free = &chunk[i];
    }
    _chunks.push_back(std::move(chunk));
  }
  Block* _free = nullptr;
  std::vector<std::unique_ptr<Block[]>> _chunks;
};

// An allocator for std::allocate_shared that takes single objects from the pool of their block size (arrays
// and any other count go to the heap).
template <class T>
struct PoolAllocator {
  using value_type = T;
  PoolAllocator() = default;
  template <class U>
  PoolAllocator(const PoolAllocator<U>&) noexcept {}
  T* allocate(size_t n) {
    if (n != 1) return std::allocator<T>().allocate(n);
    return static_cast<T*>(BlockPool<sizeof(T), alignof(T)>::Instance().Take());
  }
  void deallocate(T* p, size_t n) noexcept {
    if (n != 1) return std::allocator<T>().deallocate(p, n);
    BlockPool<sizeof(T), alignof(T)>::Instance().Give(p);
  }
  template <class U>
  bool operator==(const PoolAllocator<U>&) const noexcept {
    return true;
  }
};

// A component class opts in by declaring `static constexpr bool POOLED = true;`: the registry's factories and
// SceneObject::AddComponent then make it in a pooled block.
template <class T>
concept PooledType = requires { requires T::POOLED; };

template <class T, class... A>
std::shared_ptr<T> MakeComponentShared(A&&... args) {
  if constexpr (PooledType<T>) return std::allocate_shared<T>(PoolAllocator<T>(), std::forward<A>(args)...);
  else return std::make_shared<T>(std::forward<A>(args)...);
}

}  // namespace zr
