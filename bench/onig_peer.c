/* The Oniguruma peer of bench/compare: the C library's Shift_JIS encoding,
 * the pattern taken literally (ONIG_SYNTAX_ASIS), with ONIG_OPTION_NONE or
 * ONIG_OPTION_IGNORECASE. Usage: onig_peer JOBS FILE DIR exact|icase; in
 * exact mode the folded jobs are left out. Prints "NAME<TAB>SECONDS<TAB>REPS"
 * per job (the median of the timed runs after one warm-up) and writes each
 * answer to DIR/NAME.out. A replacement grows its output by doubling. */
#include <math.h>
#include <oniguruma.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* One line of the job file, decoded. The pattern and the new text are raw bytes with no
   terminator, so their lengths must travel with them. */
typedef struct {
  char name[128];
  char method[32];
  unsigned char pattern[64];
  size_t patternLength;
  int folded;
  unsigned char newText[64];
  size_t newLength;
} Job;

/* A growable byte array that starts as all zeros. Setting length to 0 empties it but keeps the
   memory, so repeated runs write into a block that has already grown. */
typedef struct {
  unsigned char* bytes;
  size_t length;
  size_t capacity;
} Buffer;

/* What one job works on; the last answer is kept in out. */
typedef struct {
  regex_t* regex;
  /* Filled by each successful search; end[0] is then the offset just past the match, where the
     next search starts. */
  OnigRegion* region;
  const unsigned char* text;
  size_t length;
  const Job* job;
  long fieldNumber;
  /* Fields, not matches: one more than the separators found. */
  long count;
  Buffer out;
} Run;

static void Die(const char* what) {
  fprintf(stderr, "onig_peer: %s\n", what);
  exit(1);
}

/* Two hex digits make one byte, so "8141" gives the 2 bytes 81 41; "-" stands for no bytes. */
static size_t FromHex(const char* hex, unsigned char* bytes, size_t room) {
  size_t n = strlen(hex) / 2;
  if (strcmp(hex, "-") == 0) return 0;
  if (n > room) Die("pattern too long");
  for (size_t i = 0; i < n; ++i) {
    unsigned value;
    if (sscanf(hex + 2 * i, "%2x", &value) != 1) Die("bad hex");
    bytes[i] = (unsigned char)value;
  }
  return n;
}

static void Append(Buffer* b, const unsigned char* bytes, size_t n) {
  /* Compares the free room, not length + n, so the sum cannot overflow. With capacity 4096, length
     4000 and n 5000, the loop doubles to 8192 (4192 free) and then to 16384. */
  if (b->capacity - b->length < n) {
    size_t capacity = b->capacity == 0 ? 4096 : b->capacity;
    while (capacity - b->length < n) capacity *= 2;
    unsigned char* grown = realloc(b->bytes, capacity);
    if (grown == NULL) Die("out of memory");
    b->bytes = grown;
    b->capacity = capacity;
  }
  memcpy(b->bytes + b->length, bytes, n);
  b->length += n;
}

/* The next match at or after start: its offset, or -1. */
static long Next(Run* r, size_t start) {
  /* The search gets the whole text and a separate start, so the region's offsets count from the
     beginning of the text and can serve as the next start. */
  const unsigned char* end = r->text + r->length;
  int found =
      onig_search(r->regex, r->text, end, r->text + start, end, r->region, ONIG_OPTION_NONE);
  /* Tested before the error check because a mismatch is itself a negative code. */
  if (found == ONIG_MISMATCH) return -1;
  if (found < 0) Die("onig_search failed");
  return (long)found;
}

static void Count(Run* r) {
  long count = 1;
  size_t at = 0;
  long hit;
  while ((hit = Next(r, at)) >= 0) {
    ++count;
    at = (size_t)r->region->end[0];
  }
  r->count = count;
}

/* Field fieldNumber: the bytes between the match before it and the one after. */
static void Field(Run* r) {
  /* In "a,b,c", field 2 starts at 2, after the first match, and ends at 3, where the second
     begins. For field 3 no further match comes, so end keeps the text's length and the field is
     "c". */
  size_t start = 0;
  size_t end = r->length;
  for (long k = 1;; ++k) {
    long hit = Next(r, start);
    if (hit < 0) break;
    if (k == r->fieldNumber) {
      end = (size_t)hit;
      break;
    }
    start = (size_t)r->region->end[0];
  }
  r->out.length = 0;
  Append(&r->out, r->text + start, end - start);
}

/* The offset copied is both where the next search starts and the first byte not yet written.
   "a,b,c" with "%2C" for the comma gives "a%2Cb%2Cc"; without a match the final append copies the
   whole text. */
static void Replace(Run* r, int firstOnly) {
  size_t copied = 0;
  long hit;
  r->out.length = 0;
  while ((hit = Next(r, copied)) >= 0) {
    Append(&r->out, r->text + copied, (size_t)hit - copied);
    Append(&r->out, r->job->newText, r->job->newLength);
    copied = (size_t)r->region->end[0];
    /* Leaves only after copied has moved past the match, so the tail does not repeat it. */
    if (firstOnly) break;
  }
  Append(&r->out, r->text + copied, r->length - copied);
}

static void RunOnce(Run* r) {
  const char* method = r->job->method;
  if (strcmp(method, "CountFields") == 0) {
    Count(r);
  } else if (strcmp(method, "NthField") == 0) {
    Field(r);
  } else if (strcmp(method, "ReplaceAll") == 0) {
    Replace(r, 0);
  } else {
    /* Reached by any other method name: only the first match is replaced. */
    Replace(r, 1);
  }
}

static double Now(void) {
  struct timespec t;
  /* A monotonic clock, so setting the system time cannot distort a difference. */
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

static int CompareDoubles(const void* a, const void* b) {
  double x = *(const double*)a;
  double y = *(const double*)b;
  /* Comparing avoids a subtraction, whose fraction would be lost in the int result. */
  return x < y ? -1 : x > y;
}

/* One warm-up run, then 3 to 15 runs filling about half a second: the median. */
static double TimeRepeated(Run* r, int* repetitions) {
  double start = Now();
  RunOnce(r);
  double first = Now() - start;
  /* A first run of 0.04 s gives ceil(12.5) = 13 runs; 0.01 s gives 50, cut to 15. The 1e-9 floor
     prevents division by zero and keeps the quotient within int. */
  int reps = first >= 1.0 ? 3 : (int)ceil(0.5 / (first > 1e-9 ? first : 1e-9));
  if (reps < 3) reps = 3;
  if (reps > 15) reps = 15;
  double times[15];
  for (int i = 0; i < reps; ++i) {
    start = Now();
    RunOnce(r);
    times[i] = Now() - start;
  }
  qsort(times, (size_t)reps, sizeof times[0], CompareDoubles);
  *repetitions = reps;
  /* With 13 runs this is times[6]; with 4, the mean of times[1] and times[2]. */
  return reps % 2 == 1 ? times[reps / 2] : (times[reps / 2 - 1] + times[reps / 2]) / 2;
}

/* The caller frees the result, which is null with length 0 for an empty file. */
static unsigned char* ReadFile(const char* path, size_t* length) {
  FILE* f = fopen(path, "rb");
  if (f == NULL) Die(path);
  Buffer b = {NULL, 0, 0};
  unsigned char chunk[1 << 16];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) Append(&b, chunk, n);
  fclose(f);
  *length = b.length;
  return b.bytes;
}

int main(int argc, char** argv) {
  if (argc != 5 || (strcmp(argv[4], "exact") != 0 && strcmp(argv[4], "icase") != 0))
    Die("usage: onig_peer JOBS FILE DIR exact|icase");
  int icase = strcmp(argv[4], "icase") == 0;
  OnigEncoding encodings[] = {ONIG_ENCODING_SJIS};
  onig_initialize(encodings, 1);
  size_t length = 0;
  unsigned char* text = ReadFile(argv[2], &length);
  FILE* jobs = fopen(argv[1], "r");
  if (jobs == NULL) Die(argv[1]);
  char line[512];
  while (fgets(line, sizeof line, jobs) != NULL) {
    Job job;
    char patternHex[160], folding[16], newHex[160];
    int fields = sscanf(line, "%127s %31s %159s %15s %159s", job.name, job.method, patternHex,
                        folding, newHex);
    if (fields == 4)
      newHex[0] = '\0'; /* an empty new text */
    else if (fields != 5)
      Die("bad job line");
    job.patternLength = FromHex(patternHex, job.pattern, sizeof job.pattern);
    job.newLength = FromHex(newHex, job.newText, sizeof job.newText);
    job.folded = strcmp(folding, "letters") == 0;
    /* Skipped before the region and the regex exist, so there is nothing to release. */
    if (job.folded && !icase) continue;

    Run r = {NULL, onig_region_new(), text, length, &job, 0, 0, {NULL, 0, 0}};
    OnigErrorInfo error;
    if (onig_new(&r.regex, job.pattern, job.pattern + job.patternLength,
                 icase ? ONIG_OPTION_IGNORECASE : ONIG_OPTION_NONE, ONIG_ENCODING_SJIS,
                 ONIG_SYNTAX_ASIS, &error) != ONIG_NORMAL)
      Die("onig_new failed");
    if (strcmp(job.method, "NthField") == 0) {
      /* An untimed pass finds the number of the last field, so each timed run has to search
         through to the end of the text. */
      Count(&r);
      r.fieldNumber = r.count;
    }
    int reps = 0;
    double seconds = TimeRepeated(&r, &reps);

    char path[4096];
    char fileName[128];
    /* A slash in the name would point into a subdirectory, so "a/b" is written to a_b.out. */
    strcpy(fileName, job.name);
    for (char* c = fileName; *c != '\0'; ++c)
      if (*c == '/') *c = '_';
    snprintf(path, sizeof path, "%s/%s.out", argv[3], fileName);
    FILE* out = fopen(path, "wb");
    if (out == NULL) Die(path);
    if (strcmp(job.method, "CountFields") == 0) {
      fprintf(out, "%ld", r.count);
    } else if (r.out.length > 0) {
      fwrite(r.out.bytes, 1, r.out.length, out);
    }
    fclose(out);
    printf("%s\t%.9f\t%d\n", job.name, seconds, reps);
    /* Lets a reader on a pipe see each figure as soon as its job ends. */
    fflush(stdout);
    free(r.out.bytes);
    onig_region_free(r.region, 1);
    onig_free(r.regex);
  }
  fclose(jobs);
  free(text);
  onig_end();
  return 0;
}
