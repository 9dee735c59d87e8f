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
  //
  // The free blocks are listed apart from their memory (a stack of addresses, the last given back on top), so
  // taking one reads nothing of a block that left the cache since the last load; and the block the next Take
  // returns is fetched now, while the caller builds this one (the blocks of a load are taken one per restored
  // object, with a whole object's work in between).
  void* Take() {
    if (_free.empty()) Grow();
    void* b = _free.back();
    _free.pop_back();
    if (!_free.empty()) {
      const unsigned char* next = static_cast<const unsigned char*>(_free.back());
      for (size_t line = 0; line < sizeof(Block); line += 64) __builtin_prefetch(next + line, 1, 3);
    }
    ZR_POOL_UNPOISON(b, sizeof(Block));
    return b;
  }
  // Never allocates: the stack has room for every block the pool ever made.
  void Give(void* p) noexcept {
    ZR_POOL_POISON(p, sizeof(Block));
    _free.push_back(p);
  }

 private:
  // Blocks of a cache line or more start on a line, so that one spans no more lines than its size needs.
  static constexpr size_t BLOCK_ALIGN = Size >= 64 && Align < 64 ? 64 : Align;
  struct Block {
    alignas(BLOCK_ALIGN) unsigned char bytes[Size];
  };
  static constexpr size_t CHUNK = 64;
  void Grow() {
    auto chunk = std::make_unique<Block[]>(CHUNK);
    _free.reserve((_chunks.size() + 1) * CHUNK);
    for (size_t i = CHUNK; i-- > 0;) {
      ZR_POOL_POISON(&chunk[i], sizeof(Block));
      _free.push_back(&chunk[i]);
    }
    _chunks.push_back(std::move(chunk));
  }
  std::vector<void*> _free;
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
