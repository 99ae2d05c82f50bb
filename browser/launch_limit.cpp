/*
 * Meters launches with two token buckets that refill only when used, from the caller's clock;
 * after Decide returns Ask, it drops every request until Answer.
 */
#include "launch_limit.h"

#include <algorithm>

namespace launch {

void TokenBucket::Refill(int64_t nowUs) {
  // The first call only starts the clock; later, 500000 us at 1 per second adds 0.5 token, never
  // past the burst.
  if (m_lastUs >= 0 && nowUs > m_lastUs)
    m_tokens = std::min(m_burst, m_tokens + static_cast<double>(nowUs - m_lastUs) * m_perSecond / 1e6);
  if (nowUs > m_lastUs) m_lastUs = nowUs;
}

bool TokenBucket::Take(int64_t nowUs) {
  Refill(nowUs);
  if (m_tokens < 1) return false;
  m_tokens -= 1;
  return true;
}

void TokenBucket::Fill(int64_t nowUs) {
  Refill(nowUs);
  m_tokens = m_burst;
}

Verdict LaunchGate::Decide(Origin origin, int64_t nowUs) {
  if (m_asking) return Verdict::Drop;
  // Checked before Take, so a refused page spends no tokens.
  if (origin == Origin::Page && m_pageRefused) return Verdict::Refuse;
  if ((origin == Origin::User ? m_user : m_page).Take(nowUs)) return Verdict::Launch;
  m_asking = true;
  m_askedFor = origin;
  return Verdict::Ask;
}

void LaunchGate::Answer(bool allowed, int64_t nowUs) {
  if (!m_asking) return;
  m_asking = false;
  if (allowed) {
    m_page.Fill(nowUs);
    m_user.Fill(nowUs);
  } else if (m_askedFor == Origin::Page) {
    m_pageRefused = true;
  }
}

void LaunchGate::NoteUserInput(int64_t nowUs) {
  m_userInputUs = nowUs;
  m_userActed = true;
}

bool LaunchGate::TakeUserInput(int64_t nowUs) {
  bool fresh = m_userInputUs >= 0 && nowUs - m_userInputUs <= kUserInputLifetimeUs;
  // Cleared even when too old, so one input covers at most one launch.
  m_userInputUs = -1;
  return fresh;
}

}  // namespace launch
