// The lean twin; see lean_methods.h. One search loop serves every method: a
// first-byte scan (memchr when exact), the pattern compared in its mode, the
// lead-byte parity before the hit counted back to where the scan stands.
// NOTE: a replacement whose old text has hits but no accepted match builds
// its copy from the source, not from an output buffer: the same bytes, one
// request fewer than the library's.
#include "bench/lean_methods.h"

#include <cstdlib>
#include <cstring>

namespace lean {
namespace {

// Null until BindHost has run; the methods call these three without a test.
LockStringFunction gLock = nullptr;
UnlockStringFunction gUnlock = nullptr;
BuildStringFunction gBuild = nullptr;
// Each string method clears this first, so StrError tells of the latest one only.
std::int16_t gStatus = 0;
// 0 lets Mode classify the pattern's letters; any other value limits it to modes 0 and 1. The
// value 1 lasts for one method call, other values until the next StrCheckType.
std::int16_t gCheckType = 0;
// Gives a null string a readable address with length 0, so the methods need no null case of their
// own.
const std::uint8_t kNoText[1] = {0};

bool Lead(std::uint8_t b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
// This range overlaps ASCII letters and ‹|› (0x7C), so a byte that equals the pattern may be the
// second half of a character. ‹,› (0x2C) lies below it and never is.
bool Trail(std::uint8_t b) {
  return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}
bool Letter(std::uint8_t b) {
  return (b >= 0x41 && b <= 0x5A) || (b >= 0x61 && b <= 0x7A);
}
std::uint8_t Up(std::uint8_t b) {
  return (b >= 0x61 && b <= 0x7A) ? static_cast<std::uint8_t>(b - 0x20) : b;
}

struct Text {
  const std::uint8_t* bytes;
  std::uint32_t length;
};

// The text starts one byte into the buffer. The methods hold the string before they call this.
Text Read(const HostString* s) {
  if (s == nullptr) return {kNoText, 0};
  return {reinterpret_cast<const std::uint8_t*>(s->buffer) + 1, s->length};
}

// Needs m >= 1, since it reads p[0]. With the check on, ‹,› gives 0 and ‹|› gives 1; ‹x› sets all
// three summed flags and gives 3; "x," has a non-letter too and gives 4; ",x" lacks the first
// letter and gives 2. ‹、› (81 41) sets only the first flag and gives 1.
int Mode(const std::uint8_t* p, std::uint32_t m, std::int16_t checkType) {
  const int firstByteMode = Trail(p[0]) ? 1 : 0;
  if (checkType != 0) return firstByteMode;
  bool letterOrLead = false, letter = false, firstLetter = false, nonLetter = false;
  bool letterTrail = false;
  for (std::uint32_t i = 0; i < m; ++i) {
    if (Lead(p[i])) {
      // Steps onto the second byte, so that a trail such as 0x41 is noted as a letter trail and
      // not taken for a single-byte letter.
      if (i + 1 < m && Trail(p[i + 1])) letterTrail |= Letter(p[++i]);
      letterOrLead = nonLetter = true;
    } else if (Letter(p[i])) {
      letterOrLead = letter = true;
      firstLetter |= i == 0;
    } else {
      nonLetter = true;
    }
  }
  const int sum = int{letterOrLead} + int{letter} + int{firstLetter};
  if (sum == 0) return firstByteMode;
  // Folding every byte here would also fold second bytes and make 83 54 equal to 83 74, a
  // different character. Mode 5 makes Same walk the pattern by characters instead.
  if (letter && letterTrail) return 5;
  if (sum == 3 && nonLetter) return 4;
  return sum;
}

struct Search {
  const std::uint8_t* source;
  std::uint32_t n;
  const std::uint8_t* pattern;
  std::uint32_t m;
  int mode;
};

// The m bytes at s equal the pattern in its mode.
bool Same(const Search& q, const std::uint8_t* s) {
  const std::uint8_t* p = q.pattern;
  if (q.mode <= 1) return std::memcmp(s, p, q.m) == 0;
  // Folding both sides is harmless for non-letters: Up changes nothing but a..z, and no letter
  // folds to a non-letter.
  if (q.mode <= 4) {
    for (std::uint32_t i = 0; i < q.m; ++i) {
      if (Up(s[i]) != Up(p[i])) return false;
    }
    return true;
  }
  // Mode 5: only the pattern's own single-byte letters fold.
  for (std::uint32_t i = 0; i < q.m; ++i) {
    // A two-byte character must match exactly. For the pattern 53 83 54, the source 73 83 54
    // matches and 73 83 74 does not.
    if (Lead(p[i]) && i + 1 < q.m && Trail(p[i + 1])) {
      if (s[i] != p[i] || s[i + 1] != p[i + 1]) return false;
      ++i;
    } else if (Letter(p[i]) ? Up(s[i]) != Up(p[i]) : s[i] != p[i]) {
      return false;
    }
  }
  return true;
}

// h begins a character when the characters are counted from position.
bool Boundary(const std::uint8_t* s, std::uint32_t position, std::uint32_t h) {
  // Counts the unbroken run of lead-range bytes just before h. An even run pairs up among itself,
  // so h starts a character; an odd run leaves one lead that takes h as its trail, if h can be
  // one. For ‹|›, 83 7C is refused (run of 1) and 81 81 7C accepted (run of 2). The position must
  // itself begin a character: callers pass 0 or the end of an accepted match.
  std::uint32_t before = h;
  while (before > position && Lead(s[before - 1])) --before;
  return ((h - before) & 1u) == 0 || !Trail(s[h]);
}

// The first accepted match at or after position, or n.
std::uint32_t Next(const Search& q, std::uint32_t position) {
  // Position never exceeds n, so the subtraction does not wrap; returning here also keeps n - m
  // below from wrapping.
  if (q.n - position < q.m) return q.n;
  const std::uint32_t last = q.n - q.m;
  const std::uint8_t first = q.pattern[0];
  for (std::uint32_t h = position; h <= last; ++h) {
    if (q.mode <= 1) {
      // The scan ends at last, so any hit leaves m bytes for Same to read. After a refused hit the
      // loop goes on one byte further.
      const void* at = std::memchr(q.source + h, first, last - h + 1);
      if (at == nullptr) return q.n;
      h = static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(at) - q.source);
    } else if (Up(q.source[h]) != Up(first)) {
      continue;
    }
    if (!Same(q, q.source + h)) continue;
    // In mode 0 the first byte cannot be a trail, so Boundary would accept every hit and is
    // skipped.
    if (q.mode != 0 && !Boundary(q.source, position, h)) continue;
    return h;
  }
  return q.n;
}

// Runs at the end of each string method, after Mode has read the setting, and also when an empty
// argument kept Mode from being called.
void ConsumeOneShot() {
  if (gCheckType == 1) gCheckType = 0;
}

}  // namespace

void BindHost(HostResolver resolver) {
  gLock = reinterpret_cast<LockStringFunction>(resolver(kLockStringName));
  gUnlock = reinterpret_cast<UnlockStringFunction>(resolver(kUnlockStringName));
  gBuild = reinterpret_cast<BuildStringFunction>(resolver(kBuildStringName));
}

void StrCheckType(std::int32_t type) {
  gCheckType = static_cast<std::int16_t>(type);
}

std::int32_t StrError() {
  return gStatus;
}

std::int32_t CountFields(HostString* source, HostString* separator) {
  gStatus = 0;
  gLock(source);
  gLock(separator);
  const Text s = Read(source);
  const Text p = Read(separator);
  std::uint32_t count = 0;
  if (s.length == 0) {
    gStatus = 1;
  } else if (p.length == 0) {
    gStatus = 2;
    count = 1;
  } else {
    const Search q{s.bytes, s.length, p.bytes, p.length, Mode(p.bytes, p.length, gCheckType)};
    count = 1;
    // Going on at h + m keeps matches from overlapping. "a,b,,c" has three matches and gives 4.
    for (std::uint32_t h = Next(q, 0); h != q.n; h = Next(q, h + q.m)) ++count;
  }
  gUnlock(source);
  gUnlock(separator);
  ConsumeOneShot();
  return static_cast<std::int32_t>(count);
}

HostString* NthField(HostString* source, HostString* separator, std::int32_t fieldNumber) {
  gStatus = 0;
  gLock(source);
  gLock(separator);
  const Text s = Read(source);
  const Text p = Read(separator);
  const std::uint8_t* start = s.bytes;
  std::uint32_t length = 0;
  // The field number is tested before the empty strings, so 0 on an empty source gives status 4,
  // not 1. All three error cases build an empty string.
  if (fieldNumber < 1) {
    gStatus = 4;
  } else if (s.length == 0) {
    gStatus = 1;
  } else if (p.length == 0) {
    gStatus = 2;
  } else {
    const Search q{s.bytes, s.length, p.bytes, p.length, Mode(p.bytes, p.length, gCheckType)};
    std::uint32_t fieldStart = 0;
    std::int32_t field = 1;
    std::uint32_t h = Next(q, 0);
    // For field 2 of "a,b,c", h starts at 1; one round makes fieldStart 2 and h 3, so the length
    // is 1. In the last field h is n, and the field runs to the end of the source.
    for (; field < fieldNumber && h != q.n; ++field) {
      fieldStart = h + q.m;
      h = Next(q, fieldStart);
    }
    // Too few fields: the status stays 0, and the null pointer tells this case from a field that
    // exists but is empty.
    if (field < fieldNumber) {
      start = nullptr;
    } else {
      start = s.bytes + fieldStart;
      length = h - fieldStart;
    }
  }
  gUnlock(source);
  gUnlock(separator);
  ConsumeOneShot();
  return gBuild(reinterpret_cast<const char*>(start), length);
}

namespace {

HostString* Replacement(HostString* source, HostString* oldString, HostString* newString,
                        bool firstOnly) {
  gStatus = 0;
  gLock(source);
  gLock(oldString);
  gLock(newString);
  const Text s = Read(source);
  const Text o = Read(oldString);
  const Text r = Read(newString);
  HostString* result = nullptr;
  if (s.length == 0) {
    gStatus = 1;
  } else if (o.length == 0) {
    gStatus = 8;
    result = gBuild(reinterpret_cast<const char*>(s.bytes), s.length);
  } else {
    const Search q{s.bytes, s.length, o.bytes, o.length, Mode(o.bytes, o.length, gCheckType)};
    std::uint32_t h = Next(q, 0);
    if (h == q.n) {
      result = gBuild(reinterpret_cast<const char*>(s.bytes), s.length);
    } else {
      // An upper bound for the output. When the text can grow at every match, there are at most n
      // / m matches, plus at most n kept bytes: n = 10, m = 1 and r = 3 give 40. Computed in 64
      // bits so the product does not wrap. It is never 0, so a null from malloc means failure.
      const std::uint64_t most = firstOnly || r.length <= o.length
                                     ? std::uint64_t{s.length} + r.length
                                     : std::uint64_t{s.length} / o.length * r.length + s.length;
      auto* out = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(most)));
      if (out == nullptr) {
        gStatus = -108;
      } else {
        std::uint32_t written = 0;
        std::uint32_t copied = 0;
        while (h != q.n) {
          // Copies the source between the previous match and this one, then the new text; the old
          // text is skipped by moving copied past it.
          std::memcpy(out + written, s.bytes + copied, h - copied);
          written += h - copied;
          std::memcpy(out + written, r.bytes, r.length);
          written += r.length;
          copied = h + q.m;
          h = firstOnly ? q.n : Next(q, copied);
        }
        std::memcpy(out + written, s.bytes + copied, s.length - copied);
        written += s.length - copied;
        result = gBuild(reinterpret_cast<const char*>(out), written);
        // A missing result or one of another length counts as out of memory; the string is still
        // returned as built.
        if (result == nullptr || result->length != written) gStatus = -108;
        std::free(out);
      }
    }
  }
  gUnlock(source);
  gUnlock(oldString);
  gUnlock(newString);
  ConsumeOneShot();
  return result;
}

}  // namespace

HostString* ReplaceAll(HostString* source, HostString* oldString, HostString* newString) {
  return Replacement(source, oldString, newString, false);
}

HostString* Replace(HostString* source, HostString* oldString, HostString* newString) {
  return Replacement(source, oldString, newString, true);
}

}  // namespace lean
