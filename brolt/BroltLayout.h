#pragma once

// Where Qiv Brolt's front page places its two meters, and their pivots (component
// coordinates). The page and the generator of its printed dials both read these, so the
// needles land on their marks.
namespace brolt::layout
{
constexpr float leftPivotX = 126.0f;
constexpr float rightPivotX = 127.0f;
constexpr int leftMeterX = 12;
constexpr int rightMeterX = 277;
constexpr int metersY = 16;
} // namespace brolt::layout
