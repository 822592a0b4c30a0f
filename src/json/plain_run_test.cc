#include "json/plain_run.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <string>

namespace vt::json {
namespace {

constexpr std::size_t kTwoBlocks = 32;

// Where the block scan and the byte-by-byte reference stop in `text`; the
// first disagreement fails the test with what was scanned.
template <PlainBytes kWhich>
bool SameEnd(const std::string& text) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const auto block = PlainRunEnd<kWhich>(begin, end) - begin;
  const auto byte = PlainRunEndByByte<kWhich>(begin, end) - begin;
  if (block == byte) return true;
  std::string shown;
  for (const char c : text) shown += std::to_string(static_cast<unsigned char>(c)) + " ";
  ADD_FAILURE() << (kWhich == PlainBytes::kRead ? "reading" : "writing")
                << ": the block scan stops at " << block << ", the reference at " << byte << " in ["
                << shown << "]";
  return false;
}

// Every byte value at every offset of every length up to two blocks, among
// plain bytes: each length ends the sixteen-, eight- and one-byte steps of
// the scan at another place.
template <PlainBytes kWhich>
void EveryByteAtEveryOffset() {
  for (std::size_t n = 1; n <= kTwoBlocks; ++n) {
    std::string text(n, 'a');
    for (std::size_t at = 0; at < n; ++at) {
      for (int v = 0; v < 256; ++v) {
        text[at] = static_cast<char>(v);
        if (!SameEnd<kWhich>(text)) return;
      }
      text[at] = 'a';
    }
  }
}

// The same among every other plain byte, since the word scan compares by
// subtraction and a neighbour's borrow must never mark a byte below the
// first stop.
template <PlainBytes kWhich>
void EveryByteAmongEveryPlainByte() {
  for (int fill = 0; fill < 256; ++fill) {
    if (!plain_run_detail::IsPlain<kWhich>(static_cast<unsigned char>(fill))) continue;
    std::string text(kTwoBlocks, static_cast<char>(fill));
    for (std::size_t at = 0; at < kTwoBlocks; ++at) {
      for (int v = 0; v < 256; ++v) {
        text[at] = static_cast<char>(v);
        if (!SameEnd<kWhich>(text)) return;
      }
      text[at] = static_cast<char>(fill);
    }
  }
}

TEST(PlainRun, BlockScanStopsWhereTheByteByByteReferenceDoes) {
  EveryByteAtEveryOffset<PlainBytes::kRead>();
  EveryByteAtEveryOffset<PlainBytes::kWrite>();
  EveryByteAmongEveryPlainByte<PlainBytes::kRead>();
  EveryByteAmongEveryPlainByte<PlainBytes::kWrite>();
}

TEST(PlainRun, TheReferenceHoldsTheSetsItIsNamedFor) {
  std::string read_stops;
  std::string write_stops;
  for (int v = 0; v < 0x80; ++v) {
    const auto c = static_cast<unsigned char>(v);
    if (!plain_run_detail::IsPlain<PlainBytes::kRead>(c))
      read_stops.push_back(static_cast<char>(c));
    if (!plain_run_detail::IsPlain<PlainBytes::kWrite>(c) && c >= 0x20) {
      write_stops.push_back(static_cast<char>(c));
    }
  }
  EXPECT_EQ(read_stops.size(), 0x22u);  // the controls, the quote and the backslash
  EXPECT_EQ(read_stops.substr(0x20), "\"\\");
  EXPECT_EQ(write_stops, "\"&<>\\");
  for (int v = 0x80; v < 0x100; ++v) {
    const auto c = static_cast<unsigned char>(v);
    EXPECT_TRUE(plain_run_detail::IsPlain<PlainBytes::kRead>(c)) << v;
    EXPECT_FALSE(plain_run_detail::IsPlain<PlainBytes::kWrite>(c)) << v;
  }
}

}  // namespace
}  // namespace vt::json
