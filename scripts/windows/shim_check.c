/* Compares the stand-in (compiled with its symbols renamed) with the host's
 * utf8proc: every code point's width, and the decoding of every 1- to
 * 3-byte sequence and of every 4-byte one whose last two bytes are among a
 * spread of values. Exit status 0: the same in every case. */
#include <stdio.h>
#include <utf8proc.h>

utf8proc_ssize_t shim_iterate(const utf8proc_uint8_t* str, utf8proc_ssize_t strlen, utf8proc_int32_t* cp);
int shim_charwidth(utf8proc_int32_t codepoint);

static long mismatches;

static void check(const utf8proc_uint8_t* s, utf8proc_ssize_t n) {
  utf8proc_int32_t a = 0, b = 0;
  const utf8proc_ssize_t ra = utf8proc_iterate(s, n, &a);
  const utf8proc_ssize_t rb = shim_iterate(s, n, &b);
  if (ra != rb || a != b) {
    if (mismatches++ < 10) fprintf(stderr, "iterate differs for %ld bytes from %02x\n", (long)n, s[0]);
  }
}

int main(void) {
  for (utf8proc_int32_t cp = -2; cp <= 0x110001; ++cp) {
    if (utf8proc_charwidth(cp) != shim_charwidth(cp)) {
      if (mismatches++ < 10) fprintf(stderr, "width differs at U+%04X\n", (unsigned)cp);
    }
  }
  utf8proc_uint8_t s[4];
  static const utf8proc_uint8_t spread[] = {0x00, 0x41, 0x7f, 0x80, 0x8f, 0x90, 0x9f, 0xa0, 0xbf, 0xc0, 0xff};
  for (unsigned a = 0; a < 256; ++a) {
    s[0] = (utf8proc_uint8_t)a;
    check(s, 1);
    for (unsigned b = 0; b < 256; ++b) {
      s[1] = (utf8proc_uint8_t)b;
      check(s, 2);
      for (unsigned c = 0; c < 256; ++c) {
        s[2] = (utf8proc_uint8_t)c;
        check(s, 3);
        for (unsigned d = 0; d < sizeof spread; ++d) {
          s[3] = spread[d];
          check(s, 4);
        }
      }
    }
  }
  printf("utf8proc stand-in: %ld differences from the host's utf8proc\n", mismatches);
  return mismatches == 0 ? 0 : 1;
}
