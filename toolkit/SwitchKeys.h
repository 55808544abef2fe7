#pragma once

// The segmented switches (the hold selector, the LR/MS switch and the products' switches of the
// same kind): a row of equal keys in a recessed well of each film-strip frame. The artwork draws
// the keys here and the controls take a click to the key under it, so what a key shows and what
// a click on it does come from one place.
namespace qiv
{
struct KeyRow
{
    float wellX, wellY, wellWidth, wellHeight; // the well, in frame coordinates
    int keys;

    static constexpr float wellRim = 2.0f; // the well's rim around the keys

    constexpr float keyWidth() const noexcept { return (wellWidth - 2.0f * wellRim) / (float) keys; }

    // The left edge of key i in frame coordinates; key `keys` is the right edge of the last key.
    constexpr float keyEdge (int i) const noexcept { return wellX + wellRim + keyWidth() * (float) i; }

    constexpr float keyCentre (int i) const noexcept { return keyEdge (i) + 0.5f * keyWidth(); }

    // The key under x (frame coordinates); left or right of the row, the nearer end key.
    constexpr int keyAt (float x) const noexcept
    {
        for (int i = 1; i < keys; ++i)
            if (x < keyEdge (i))
                return i - 1;
        return keys - 1;
    }
};

// Hold selector frames (86 x 24): Off, Infinity, On from left to right.
inline constexpr KeyRow holdSelectorKeys { 1.0f, 1.0f, 73.0f, 22.0f, 3 };

// LR/MS switch frames (87 x 24): LR, MS.
inline constexpr KeyRow lrmsSwitchKeys { 1.0f, 1.0f, 85.0f, 22.0f, 2 };
} // namespace qiv
