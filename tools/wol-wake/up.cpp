/*
 * Runs the --up loop: it sends copies of the packet on the timing's schedule and waits on the
 * Question in the gaps. Each pass either sends a due copy or waits until the nearest of the
 * deadline, the next copy and the next resend. The loop ends when a wait returns up or
 * other_machine, when the first send fails, or at the deadline.
 */
#include "up.h"

#include <algorithm>

namespace wol::wake {

UpResult wait_until_up(const UpTiming &timing, Question &question,
                       const std::function<bool()> &send,
                       const std::function<Clock::time_point()> &now) {
  const Clock::time_point start = now();
  const Clock::time_point deadline = start + timing.timeout;
  const bool resends = timing.resend_every.count() > 0;
  Clock::time_point next_resend = start + timing.resend_every;
  Clock::time_point next_copy = start;
  int copies_left = timing.copies;
  bool first = true;
  UpResult result;
  for (Clock::time_point t = start; t < deadline; t = now()) {
    // A resend refills the copy count and makes its first copy due now.
    if (resends && t >= next_resend) { // again, its first copy at once
      copies_left = timing.copies;
      next_copy = t;
      // Steps past every missed resend time, e.g. every 10 s with next at 20 s and t = 25 s gives
      // 30 s, so a late pass does not fire several resends.
      while (next_resend <= t) {
        next_resend += timing.resend_every;
      }
    }
    if (copies_left > 0 && t >= next_copy) {
      const bool went = send();
      // Only the first copy failing ends the loop; later failures are ignored.
      if (first && !went) {
        result.outcome = UpOutcome::not_sent;
        return result;
      }
      first = false;
      --copies_left;
      next_copy = t + timing.copy_wait;
      // Loops back with a fresh time, so another copy already due is sent before any waiting.
      continue;
    }
    Clock::time_point next = deadline;
    if (copies_left > 0) {
      next = std::min(next, next_copy);
    }
    if (resends) {
      next = std::min(next, next_resend);
    }
    // Rounded up, so a wait cannot end a fraction of a millisecond early and spin.
    const Answer answer = question.wait(std::chrono::ceil<milliseconds>(next - t));
    // other_machine ends the loop even though up is false.
    if (answer.up || !answer.other_machine.empty()) {
      result.outcome = answer.up ? UpOutcome::up : UpOutcome::other_machine;
      result.reason = answer.other_machine;
      result.after = std::chrono::duration_cast<milliseconds>(now() - start);
      return result;
    }
    // Keeps the latest reason, so a timeout reports why the last question failed.
    result.reason = answer.reason;
  }
  result.after = std::chrono::duration_cast<milliseconds>(now() - start);
  return result;
}

} // namespace wol::wake
