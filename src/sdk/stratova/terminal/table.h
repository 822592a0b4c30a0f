#pragma once
// Text tables: columns padded to the widest display width seen so far, three
// blanks after every cell, the heading line in bold, the first cell of every
// row in the table-content colour.

#include <cstddef>
#include <string>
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
  void CalculateMaxSize(const std::vector<std::string>& line);
  void PrintLine(std::string& out, const std::vector<std::string>& line, bool header);
  std::string CellValue(size_t col, const std::string& text) const;

  Output* writer_;
  std::vector<std::string> headers_;
  bool header_printed_ = false;
  std::vector<size_t> max_sizes_;
  std::vector<std::vector<std::string>> rows_;
};

}  // namespace vt::sdk::stratova::terminal
