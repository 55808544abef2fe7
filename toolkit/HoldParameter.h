#pragma once

#include "MeterProcessor.h"

#include <atomic>

namespace qiv
{
// Stores a "Hold" value and the hold mode it selects (see MeterProcessor::holdModeFor), each as
// a whole relaxed value that the audio thread and the window read without a lock; returns the
// mode. The value must already be made safe (MeterProcessor::sanitiseParameter, or the state
// reader's checks).
inline float storeHoldParameter (std::atomic<float>& holdParam, std::atomic<float>& holdMode, float value) noexcept
{
    const auto mode = MeterProcessor::holdModeFor (value);
    holdParam.store (value, std::memory_order_relaxed);
    holdMode.store (mode, std::memory_order_relaxed);
    return mode;
}
} // namespace qiv
