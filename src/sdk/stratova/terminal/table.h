#pragma once
// Text tables: columns padded to the widest display width seen so far, three
// blanks after every cell, the heading line in bold, the first cell of every
// row in the table-content colour.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/stratova/terminal/streams.h"

namespace vt::sdk::stratova::terminal {

class Table {
 public:
  virtual ~Table() = default;
  // Adds one row. A cell holding line breaks spans several printed lines;
  // cells beyond the number of headings are dropped.
  virtual void Add(const std::vector<std::string>& cells) = 0;
  // Writes the rows added since the last Print, after the heading line the
  // first time.
  virtual void Print() = 0;
};

class PrintableTable final : public Table {
 public:
  PrintableTable(Output& writer, const std::vector<std::string>& headers);

  void Add(const std::vector<std::string>& cells) override;
  void Print() override;

 private:
  // A long listing keeps only what it prints: each printed line's cells as
  // their safe text in a block of text, each ended by a NUL (which safe
  // text never holds), and their display widths, measured once as they
  // arrive. Lines never straddle two blocks; blocks are filled to about
  // kBlock bytes, so that no growing text or list needs twice its size
  // while it moves.
  struct Block {
    std::string text;
    std::vector<std::size_t> widths;      // terminal columns of each cell
    std::vector<std::size_t> line_cells;  // the cells of each line
  };
  static constexpr std::size_t kBlock = std::size_t{1} << 16;

  void AddLine(const std::vector<std::string_view>& cells);
  void PrintCell(std::string& out, size_t col, std::string_view text, size_t width,
                 bool header) const;

  Output* writer_;
  std::vector<std::string> headers_;
  bool header_printed_ = false;
  std::vector<size_t> max_sizes_;
  std::vector<Block> blocks_;
};

}  // namespace vt::sdk::stratova::terminal
