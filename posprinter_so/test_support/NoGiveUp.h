// The channel's response time-out lifted for a scope: while the simulated printer holds what a
// test waits for, no give-up comes however slowly the machine runs.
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
