#pragma once

// How a control stands for a stored value (a back-page setting or the host's "Hold"). For a
// control of whole steps one table per control gives both directions, the position at which the
// control shows a stored value and the value each position stores, so the two can never drift
// apart; the fine knobs store their position through one factor each.
namespace qiv
{
// A control position as the value it stands for: positions become values through single-precision
// factors; the product is formed in double and rounded to single precision, so saved values stay
// what they always were.
constexpr float scaledPosition (double position, float factor) noexcept { return (float) (position * (double) factor); }

// The factors of the back pages' fine knobs, whose positions are not whole steps (Shift gives
// finer ones): the REFERENCE knob's 0..24 dB stores a 24th per dB, the time knobs' 0..20 (both
// families' integration, hold and return) a 20th per position.
inline constexpr float referenceKnobFactor = 0.041666f;
inline constexpr float timeKnobFactor = 0.05f;

struct ControlSteps
{
    double lastStep; // the control runs 0..lastStep in whole steps
    float stepValue; // what one step stores, as a single-precision figure (0.333f for a third)

    // The position at which the control shows a stored value: v x lastStep formed in double. The
    // control snaps it to the nearest step, halves up, which is how the meters round the over
    // reference (3 v) and the over count (9 v, see MeterRules.h) and the hold mode (2 v), so those
    // controls show the step that is metered also for a value between two steps.
    constexpr double positionOf (double stored) const noexcept { return stored * lastStep; }

    // The value a control position stores (see scaledPosition): step k stores k x stepValue
    // rounded to single precision, 0.333f, 0.666f, 0.999f for the thirds.
    constexpr float valueAt (double position) const noexcept { return scaledPosition (position, stepValue); }
};

// The controls of both stereo windows, and the hold selector of every window.
inline constexpr ControlSteps overReferenceSteps { 3.0, 0.333f }; // the family's own over level, then -3, -1, 0 dB
inline constexpr ControlSteps overCountSteps { 9.0, 0.111f };     // the over LED's count limit: step + 1
inline constexpr ControlSteps midAttenSteps { 2.0, 0.5f };        // M0, M3, M6
inline constexpr ControlSteps holdSelectorSteps { 2.0, 0.5f };    // Off, Infinity, On
} // namespace qiv
