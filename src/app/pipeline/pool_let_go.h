// What the pool lets go of, and when, so that closing and freeing stay off the run's way. The run
// closes what a look kept for it as soon as it is done with the item (the descriptors count
// against the pool's bounds); the holds on directories (the last one closes the directory) and a
// directory's leftovers (many small pieces of memory) it hands to the workers, who close and free
// them between their claims, where they were made. The workers' buffers and io_urings are freed
// only once every worker has ended: freed by one thread of many that still run, they make the
// host interrupt every CPU those run on.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "app/pipeline/file_look.h"
#include "app/pipeline/walk.h"
#include "platform/quick_read.h"

namespace app {

using HeldForPool = std::shared_ptr<const void>;

class PoolLetGo {
 public:
  // The run's: closes what look kept now, and keeps what of item is to go off its way. The
  // item's strings stay, to go back into the window and be filled again by the walk.
  void Retire(WalkItem& item, FileLook& look);
  // The run's, before it waits for more: hands what it retired to the workers.
  void HandOver();
  // A worker's: closes and frees what was handed over; mine keeps its room for the next time.
  void LetGo(std::vector<HeldForPool>& mine);
  // Once the workers are out of the pool: lets go of everything still held.
  void Clear();

 private:
  std::vector<HeldForPool> retired_;  // the run's alone
  std::mutex mutex_;
  std::vector<HeldForPool> handed_over_;  // under mutex_
  std::atomic<bool> waits_ = false;       // handed_over_ holds something
};

// A read buffer of kWorkerBuffer bytes for each worker and, where the policy reads through
// io_urings, an io_uring each.
class WorkerKits {
 public:
  // False where the memory for the buffers could not be had.
  bool Make(unsigned workers, bool quick_reads);
  char* Buffer(unsigned worker) const;
  // The worker's io_uring, made on the first call on its own thread (an io_uring serves the
  // thread that made it, and the workers for large files may never need one); nullptr where the
  // policy reads none.
  platform::QuickReader* QuickReader(unsigned worker);
  // Once every worker has ended.
  void Free();

 private:
  struct FreeBytes {
    void operator()(char* bytes) const;
  };
  std::unique_ptr<char[], FreeBytes> buffers_;
  std::vector<std::unique_ptr<platform::QuickReader>> quick_readers_;  // a worker's, by index
};

}  // namespace app
