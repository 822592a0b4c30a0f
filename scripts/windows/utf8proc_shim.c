/* utf8proc_iterate and utf8proc_charwidth for the Windows build: the
 * decoding rules of utf8proc (shortest forms only, no surrogates, nothing
 * above U+10FFFF) and its widths, taken from the table that widths_gen.c
 * writes. */
#include "utf8proc.h"
#include "utf8proc_table.h"

static int is_cont(utf8proc_uint8_t b) { return (b & 0xC0) == 0x80; }

utf8proc_ssize_t utf8proc_iterate(const utf8proc_uint8_t* str, utf8proc_ssize_t strlen,
                                  utf8proc_int32_t* codepoint_ref) {
  *codepoint_ref = -1;
  if (strlen == 0) return 0;
  const utf8proc_ssize_t avail = strlen < 0 ? 4 : strlen;
  const utf8proc_uint8_t lead = str[0];
  if (lead < 0x80) {
    *codepoint_ref = lead;
    return 1;
  }
  if (lead < 0xC2 || lead > 0xF4) return UTF8PROC_ERROR_INVALIDUTF8;
  if (lead < 0xE0) {
    if (avail < 2 || !is_cont(str[1])) return UTF8PROC_ERROR_INVALIDUTF8;
    *codepoint_ref = ((lead & 0x1F) << 6) | (str[1] & 0x3F);
    return 2;
  }
  if (lead < 0xF0) {
    if (avail < 3 || !is_cont(str[1]) || !is_cont(str[2])) return UTF8PROC_ERROR_INVALIDUTF8;
    if (lead == 0xED && str[1] > 0x9F) return UTF8PROC_ERROR_INVALIDUTF8;
    const utf8proc_int32_t cp = ((lead & 0x0F) << 12) | ((str[1] & 0x3F) << 6) | (str[2] & 0x3F);
    if (cp < 0x800) return UTF8PROC_ERROR_INVALIDUTF8;
    *codepoint_ref = cp;
    return 3;
  }
  if (avail < 4 || !is_cont(str[1]) || !is_cont(str[2]) || !is_cont(str[3])) {
    return UTF8PROC_ERROR_INVALIDUTF8;
  }
  if ((lead == 0xF0 && str[1] < 0x90) || (lead == 0xF4 && str[1] > 0x8F)) return UTF8PROC_ERROR_INVALIDUTF8;
  *codepoint_ref = ((lead & 0x07) << 18) | ((str[1] & 0x3F) << 12) | ((str[2] & 0x3F) << 6) | (str[3] & 0x3F);
  return 4;
}

int utf8proc_charwidth(utf8proc_int32_t codepoint) {
  // utf8proc gives one column to what is no code point at all.
  if (codepoint < 0 || codepoint > 0x10FFFF) return 1;
  const unsigned cp = (unsigned)codepoint;
  unsigned lo = 0, hi = vt_width_range_count;
  while (lo < hi) {
    const unsigned mid = lo + (hi - lo) / 2;
    if (cp < vt_width_ranges[mid].first) {
      hi = mid;
    } else if (cp > vt_width_ranges[mid].last) {
      lo = mid + 1;
    } else {
      return vt_width_ranges[mid].width;
    }
  }
  return 0;
}
