// Whether a search hit begins on a character boundary, decided from the
// bytes just before it instead of by walking the characters from the scan's
// position up to it.
#pragma once

#include <cstdint>

// True when h is reached from position by repeated StepChar over the source,
// for a position that is itself such a boundary and position <= h < the
// source's length. Reads source[position .. h] only. When it is false the
// character that covers h began at h - 1, and h + 1 is the next boundary:
// {95 5C} from 0 gives false at 1; {81 81 40} gives true at 0 and, from 1,
// true at 1.
bool HitOnCharBoundary(const std::uint8_t* source, std::uint32_t position, std::uint32_t h);
