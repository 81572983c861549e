#include "engine/frame_pacer.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace engine {

FramePacer::FramePacer(int fps, double refreshHz, bool vsyncClaimed)
    : period_(fps > 0 ? 1.0 / fps : 0.0), refreshPeriod_(1.0 / (refreshHz > 1.0 ? refreshHz : 60.0)), claimed_(vsyncClaimed) {
  recent_.reserve(kSamples);
}

double FramePacer::WakeTime(double frameStart, double now) {
  if (claimed_) {
    // A present that waits for the display makes a frame last about one
    // refresh; the median of the recent frames says whether it does.
    double took = now - frameStart;
    if (recent_.size() < kSamples) {
      recent_.push_back(took);
    } else {
      recent_[next_] = took;
      next_ = (next_ + 1) % kSamples;
    }
    if (recent_.size() == kSamples) {
      std::vector<double> sorted = recent_;
      std::nth_element(sorted.begin(), sorted.begin() + kSamples / 2, sorted.end());
      trusted_ = sorted[kSamples / 2] >= 0.75 * refreshPeriod_;
    }
  }
  if (period_ <= 0.0) return now;
  // A waiting present already holds the loop to the display's pace.
  if (trusted_ && period_ <= refreshPeriod_ * 1.05) {
    deadline_ = -1.0;
    return now;
  }
  // Deadlines a whole period apart, so an early or late wake-up does not
  // shift the next frames; after a stall the schedule starts again from now.
  deadline_ = deadline_ < 0.0 ? frameStart + period_ : deadline_ + period_;
  if (deadline_ < now - period_) deadline_ = now;
  return std::max(deadline_, now);
}

void SleepUntil(double wake, double now) {
  if (wake <= now) return;
  std::this_thread::sleep_for(std::chrono::duration<double>(wake - now));
}

}  // namespace engine
