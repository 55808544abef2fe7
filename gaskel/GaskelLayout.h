#pragma once

// Where Qiv Gaskel's front page places its meter and the meter's pivot (component coordinates).
// The page and the generator of its printed dial both read these, so the needle lands on its marks.
namespace gaskel::layout
{
constexpr float pivotX = 126.0f;
constexpr int meterX = 12;
constexpr int meterY = 16;
constexpr int pageWidth = 274;
constexpr int pageHeight = 167;
} // namespace gaskel::layout
