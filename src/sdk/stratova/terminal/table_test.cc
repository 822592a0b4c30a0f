/*
 * Checks how tables are laid out and written, and how text is cleaned and measured before it
 * reaches the terminal. The table tests add rows to a PrintableTable over an Output that keeps
 * what it is given, then compare the printed text, blanks included. The later tests call the text
 * functions directly; the table relies on SafeText for its cells and on DisplayWidth for its
 * padding. The colour switch is shared, so a test whose result depends on it sets it first, and
 * one that turns it on turns it off again at the end.
 */
#include "sdk/stratova/terminal/table.h"

#include <gtest/gtest.h>

#include "sdk/stratova/terminal/color.h"
#include "sdk/stratova/terminal/text.h"

namespace vt::sdk::stratova::terminal {
namespace {

struct Layout {
  const char* name;
  std::vector<std::string> headers;
  std::vector<std::vector<std::string>> rows;
  std::string printed;  // without colour sequences
};

// A terminal write is a system call: a table goes out in one.
TEST(PrintableTable, WritesTheWholeTableAtOnce) {
  struct CountingOutput final : Output {
    void Write(std::string_view data) override {
      ++writes;
      text.append(data);
    }
    int writes = 0;
    std::string text;
  } out;
  PrintableTable table(out, {"A", "B"});
  for (int i = 0; i < 100; ++i) table.Add({"x" + std::to_string(i), "y"});
  table.Print();
  EXPECT_EQ(out.writes, 1);
  // The widest cell of column A is x99 at 3 columns, so A gets 2 blanks of padding and x0 gets 1,
  // before the 3 blanks that follow each cell.
  EXPECT_TRUE(Decolorize(out.text).starts_with("A     B   \nx0    y   \n")) << out.text;
  table.Print();  // nothing added since
  EXPECT_EQ(out.writes, 1);
}

// A long table goes out in several writes of whole lines, every line laid
// out at the widths of all its rows, the last ones included.
TEST(PrintableTable, LongTableGoesOutInWholeLinesAtTheWidthsOfAllRows) {
  SetColorOutputForTesting(false);
  struct PartsOutput final : Output {
    void Write(std::string_view data) override { parts.emplace_back(data); }
    std::vector<std::string> parts;
  } out;
  // The widest cell comes in the very last row, so the first lines can only be right if no line is
  // laid out before Print.
  const std::string wide(40, 'w');
  PrintableTable table(out, {"A", "B"});
  std::string want = "A" + std::string(wide.size() + 2, ' ') + "B   \n";
  // A line is 48 bytes: 40 for the first column, 3 blanks, y, 3 blanks and the line break. With
  // the heading that makes 30001 * 48 = 1440048 bytes, over the 1 MiB at which Print writes out
  // what it has gathered. With far fewer rows the table would go out in one write.
  for (int i = 0; i < 30000; ++i) {
    const std::string cell = i == 29999 ? wide : std::to_string(i);
    table.Add({cell, "y"});
    want += cell + std::string(wide.size() - cell.size() + 3, ' ') + "y   \n";
  }
  table.Print();
  ASSERT_GT(out.parts.size(), 1u);
  std::string all;
  for (const auto& part : out.parts) {
    EXPECT_TRUE(part.ends_with('\n'));
    all += part;
  }
  EXPECT_EQ(all, want);
}

// A NUL from outside shows as U+FFFD and keeps its row's cells apart.
TEST(PrintableTable, ShowsANulAsAReplacementCharacter) {
  SetColorOutputForTesting(false);
  StringOutput out;
  PrintableTable t(out, {"A", "B"});
  // The lengths are given because a string built from a plain literal would stop at the first NUL.
  // The table ends each stored cell with a NUL, so one left inside a cell would split it and shift
  // the cells after it.
  t.Add({std::string("a\0b", 3), std::string(1, '\0')});
  t.Add({"x", "y"});
  t.Print();
  EXPECT_EQ(out.text,
            "A     B   \n"
            "a\xef\xbf\xbd"
            "b   \xef\xbf\xbd   \n"
            "x     y   \n");
}

// Every column but the last is as wide as its widest cell in terminal
// columns, and every cell is followed by three blanks.
TEST(PrintableTable, AlignsColumnsByDisplayWidth) {
  // In the combining case e, its accent, t and é take 6 bytes but 3 columns, so against abcd the
  // cell gets 1 blank of padding plus 3. In the multi-line case the second line holds bc and an
  // empty cell; 3 blanks after each give the 6 at its end.
  const Layout cases[] = {
      {"ascii",
       {"Name", "Zone"},
       {{"ab", "x"}, {"abcdefg", "y"}},
       "Name      Zone   \n"
       "ab        x   \n"
       "abcdefg   y   \n"},
      {"wide",
       {"N", "Z"},
       {{"名前", "x"}, {"abc", "y"}},
       "N      Z   \n"
       "名前   x   \n"
       "abc    y   \n"},
      {"combining",
       {"N", "Z"},
       {{"e\xcc\x81t\xc3\xa9", "x"}, {"abcd", "y"}},
       "N      Z   \n"
       "e\xcc\x81t\xc3\xa9    x   \n"
       "abcd   y   \n"},
      {"heading widest",
       {"Name", "A", "B"},
       {{"ab", "1", "x"}, {"abcdefg", "22", "y"}},
       "Name      A    B   \n"
       "ab        1    x   \n"
       "abcdefg   22   y   \n"},
      {"short row ends after its last cell",
       {"A", "B", "C"},
       {{"1"}, {"1", "2", "3"}},
       "A   B   C   \n"
       "1   \n"
       "1   2   3   \n"},
      {"multi-line cell",
       {"K", "V"},
       {{"a\nbc", "x"}},
       "K    V   \n"
       "a    x   \n"
       "bc      \n"},
      {"no rows", {"ID", "Name"}, {}, "ID   Name   \n"},
  };
  for (bool colour : {false, true}) {
    SetColorOutputForTesting(colour);
    for (const auto& c : cases) {
      StringOutput out;
      PrintableTable t(out, c.headers);
      for (auto row : c.rows) {
        // A coloured cell must align as its plain text does.
        if (colour) row[0] = EntityNameColor(row[0]);
        t.Add(row);
      }
      t.Print();
      EXPECT_EQ(Decolorize(out.text), c.printed) << c.name << " colour=" << colour;
      if (colour) {
        EXPECT_NE(out.text, c.printed) << c.name << ": colour sequences expected";
      } else {
        EXPECT_EQ(out.text, c.printed) << c.name;
      }
    }
  }
  SetColorOutputForTesting(false);
}

// The heading goes out at a width of 1 and is not redrawn. abcdef then widens column A to 6, and
// that width outlives the rows Print drops, so x gets 5 blanks of padding plus 3.
TEST(PrintableTable, LaterPrintsWriteOnlyNewRowsAtGrownWidths) {
  SetColorOutputForTesting(false);
  StringOutput out;
  PrintableTable t(out, {"A", "B"});
  t.Print();
  EXPECT_EQ(out.text, "A   B   \n");
  t.Print();
  EXPECT_EQ(out.text, "A   B   \n") << "nothing new, nothing written";
  t.Add({"abcdef", "1"});
  t.Print();
  t.Add({"x", "2"});
  t.Print();
  EXPECT_EQ(out.text,
            "A   B   \n"
            "abcdef   1   \n"
            "x        2   \n");
}

TEST(PrintableTable, ShowsHostileCellsSafely) {
  // The switch must be on before Add, because cells are cleaned there and SafeText keeps our
  // colour sequences only while colour is on.
  SetColorOutputForTesting(true);
  StringOutput out;
  PrintableTable t(out, {"Name", "Note"});
  // The literal is split after \x07 because a hex escape takes in all hex digits that follow, and
  // the a would join it.
  t.Add({"ok",
         "\x1b]0;pwned\x07"
         "a\x1b[2Jb",
         "extra cell", "and another"});
  t.Add({"bad\xff\xfe", "tab\there\r\n"});
  t.Add({"kept", EntityNameColor("cyan")});
  t.Print();
  SetColorOutputForTesting(false);
  // No escape reaches the terminal but the colour sequences of our own.
  const std::string plain = Decolorize(out.text);
  EXPECT_EQ(plain.find('\x1b'), std::string::npos) << plain;
  EXPECT_EQ(plain.find('\x07'), std::string::npos);
  EXPECT_EQ(plain.find('\r'), std::string::npos);
  EXPECT_EQ(plain,
            "Name    Note   \n"
            "ok      \xef\xbf\xbd]0;pwned\xef\xbf\xbd"
            "a\xef\xbf\xbd[2Jb   \n"
            "bad\xef\xbf\xbd\xef\xbf\xbd   tab here   \n"
            "           \n"  // the line break at the end of the cell
            "kept    cyan   \n");
  EXPECT_NE(out.text.find("\x1b[36;1mcyan\x1b[0m"), std::string::npos);
  EXPECT_EQ(out.text.find("extra"), std::string::npos) << "cells beyond the headings are dropped";
}

TEST(TerminalText, SafeTextKeepsOwnColoursAndNeutralisesTheRest) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::string r = "\xef\xbf\xbd";
  // The byte \xc3 needs a continuation byte and ( is none, so only \xc3 is replaced and reading
  // goes on at the bracket. The encoded surrogate fails at each of its 3 bytes in turn, hence
  // three marks, while the two valid bytes of U+009B give one.
  const Case cases[] = {
      {"plain text, 100%", "plain text, 100%"},
      {"\x1b[31;1mFAILED\x1b[0m\n", "\x1b[31;1mFAILED\x1b[0m\n"},
      {"\x1b[8mhidden\x1b[0m", r + "[8mhidden\x1b[0m"},
      {"bell\x07 del\x7f c1\xc2\x9b", "bell" + r + " del" + r + " c1" + r},
      {"line\r\nnext\r", "line\nnext"},
      {"over\rwrite", "over" + r + "write"},
      {"\xc3\x28 \xed\xa0\x80", r + "( " + r + r + r},  // bad continuation, surrogate
      {"漢字 é\t", "漢字 é\t"},
      {"\xe2\x80\xae"
       "evil\xe2\x81\xa6|\xe2\x80\xa8|\xe2\x80\xa9",
       r + "evil" + r + "|" + r + "|" + r},
  };
  SetColorOutputForTesting(true);
  for (const auto& c : cases) EXPECT_EQ(SafeText(c.in), c.out);
  SetColorOutputForTesting(false);
}

TEST(TerminalText, WithColourOffOrFromOutsideNoEscapeSurvives) {
  const std::string r = "\xef\xbf\xbd";
  struct Case {
    std::string in;
    std::string plain;     // PlainText, whatever the colour switch says
    std::string safe_off;  // SafeText with colour off: tabs stay
  };
  const std::string own = "\x1b[0m\x1b[1m\x1b[31;1m\x1b[33;1m\x1b[35;1m\x1b[36;1m";
  const std::string own_neutral =
      r + "[0m" + r + "[1m" + r + "[31;1m" + r + "[33;1m" + r + "[35;1m" + r + "[36;1m";
  const Case cases[] = {
      {"\x1b[32;1mOK\x1b[0m", r + "[32;1mOK" + r + "[0m", r + "[32;1mOK" + r + "[0m"},
      {own, own_neutral, own_neutral},
      {"a\tb\nc\xc2\x9b", "a" + r + "b\nc" + r, "a\tb\nc" + r},
  };
  for (bool colour : {false, true}) {
    SetColorOutputForTesting(colour);
    for (const auto& c : cases) {
      EXPECT_EQ(PlainText(c.in), c.plain) << colour;
      if (!colour) {
        EXPECT_EQ(SafeText(c.in), c.safe_off);
      }
    }
  }
  SetColorOutputForTesting(false);
}

TEST(TerminalText, DisplayWidthCountsColumns) {
  struct Case {
    std::string text;
    size_t width;
  };
  // A stray byte counts one column, the same as the U+FFFD that SafeText puts in its place, so
  // replacing it leaves the width unchanged.
  const Case cases[] = {
      {"", 0},       {"abc", 3},  {"名前", 4},         {"e\xcc\x81", 1},
      {"한국어", 6}, {"\xff", 1}, {"\xef\xbf\xbd", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(DisplayWidth(c.text), c.width) << c.text;
}

}  // namespace
}  // namespace vt::sdk::stratova::terminal
