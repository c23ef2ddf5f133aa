// The channel's response time-out lifted for a scope: while the simulated printer holds what a
// test waits for, no give-up comes however slowly the machine runs. It is the whole time-out
// that goes, not only the give-up: for the scope a synchronous output or a cut waits up to an
// hour for its answer or a free id, and so does a PrintImmediate; a refused probe goes again
// only an hour later unless a status report comes first; and a stop waits as long for the ids
// of a synchronous request still queued. So no synchronous output inside the scope unless the
// test makes its answer certain.
#pragma once
#include "CommDevice.h"

namespace sotest {

constexpr long kNoGiveUpMs = 3600000;

class NoGiveUp {
 public:
  explicit NoGiveUp(CCommDevice* channel)
      : channel_(channel), before_(channel->GetResponseTimeout()) {
    channel_->SetResponseTimeout(kNoGiveUpMs);
  }
  ~NoGiveUp() { channel_->SetResponseTimeout(before_); }
  NoGiveUp(const NoGiveUp&) = delete;
  NoGiveUp& operator=(const NoGiveUp&) = delete;

 private:
  CCommDevice* const channel_;
  const long before_;
};

}  // namespace sotest
