// Ordinary memory that runs out, for the robustness tests: preloaded into the zarn binary
// (LD_PRELOAD), it replaces operator new and delete and, when ZARN_FAULT_NEW=SIZE is set, makes
// every operator new of at least SIZE bytes fail as it does when memory is gone: the new
// handler is called, and without one std::bad_alloc is thrown. Smaller blocks, and every block
// without the variable, come from malloc. (With AddressSanitizer, whose own operator new ends
// the process on failure, this is the only way to reach the program's handler.)
#include <cstdlib>
#include <new>

namespace {

std::size_t FailingSize() {
  static const std::size_t size = [] {
    const char* text = std::getenv("ZARN_FAULT_NEW");
    return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : ~std::size_t{0};
  }();
  return size;
}

void* Allocate(std::size_t size) {
  if (size >= FailingSize()) {
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();  // throws or ends the program; if it returns, the block is given after all
  }
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
