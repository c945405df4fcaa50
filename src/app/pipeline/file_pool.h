// The pool that works ahead of the run: the walk on a thread of its own hands its items, in
// order and in batches, into a window of bounded size (ordered_window.h); a fixed number of
// workers take the files in it a few at a time and look at each (file_look.h); the run takes the
// items back strictly in the walk's order, each with its look, and decides everything itself.
// The window is bounded in files, in directories kept open for them and in descriptors the looks
// keep for the run; how far and with how many threads is the pool's policy (pool_policy.h); what
// the run is done with is let go of off its way (pool_let_go.h).
#pragma once

#include <memory>

#include "app/pipeline/file_look.h"
#include "app/pipeline/pool_policy.h"
#include "app/pipeline/walk.h"

namespace app {

struct PoolItem {
  WalkItem item;
  bool looked = false;  // a kFile item a worker looked at
  FileLook look;
};

class FilePool {
 public:
  FilePool();
  FilePool(const FilePool&) = delete;
  FilePool& operator=(const FilePool&) = delete;
  // Stops the walk and the workers.
  ~FilePool();

  // Starts the walk of plan and the workers that look at its files as look says; false, with
  // nothing started, where the machine gives a single CPU, few descriptors, or no thread.
  bool Start(const WalkPlan& plan, const LookPlan& look, PoolReach reach);
  // The walk's next item, in order; false once the walk is over.
  bool Next(PoolItem& item);
  // Stops the walk and the workers where they are.
  void Stop();

 private:
  class Work;
  std::unique_ptr<Work> work_;
};

}  // namespace app
