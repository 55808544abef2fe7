#pragma once

// Where Qiv Ondrel's front page places its meter face and its meter (page coordinates). The page
// and the generator of its background both read these, so the face lands in its window.
namespace ondrel::layout
{
constexpr int pageWidth = 274;
constexpr int pageHeight = 167;
constexpr int faceX = 12; // the face (250 x 122) and the meter (250 x 116) share their top-left
constexpr int faceY = 16;
} // namespace ondrel::layout
