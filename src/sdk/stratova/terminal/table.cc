#include "sdk/stratova/terminal/table.h"

#include <algorithm>

#include "sdk/stratova/terminal/color.h"
#include "sdk/stratova/terminal/text.h"

namespace vt::sdk::stratova::terminal {
namespace {

// A cell made safe to show, with tabs as blanks, since a tab's width depends
// on where it lands.
std::string SafeCell(std::string_view cell) {
  std::string s = SafeText(cell);
  std::replace(s.begin(), s.end(), '\t', ' ');
  return s;
}

std::vector<std::string> SplitLines(const std::string& cell) {
  std::vector<std::string> lines;
  const std::string safe = SafeCell(cell);
  size_t start = 0;
  for (;;) {
    const size_t nl = safe.find('\n', start);
    lines.push_back(safe.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

size_t VisibleWidth(const std::string& text) { return DisplayWidth(Decolorize(text)); }

}  // namespace

PrintableTable::PrintableTable(Output& writer, const std::vector<std::string>& headers)
    : writer_(&writer), max_sizes_(headers.size(), 0) {
  headers_.reserve(headers.size());
  for (const auto& h : headers) {
    std::string line = SafeCell(h);
    std::replace(line.begin(), line.end(), '\n', ' ');
    headers_.push_back(std::move(line));
  }
}

void PrintableTable::Add(const std::vector<std::string>& cells) {
  const size_t columns = std::min(cells.size(), headers_.size());
  if (columns == 0) return;
  std::vector<std::vector<std::string>> split;
  split.reserve(columns);
  size_t height = 0;
  for (size_t i = 0; i < columns; ++i) {
    split.push_back(SplitLines(cells[i]));
    height = std::max(height, split.back().size());
  }
  for (size_t k = 0; k < height; ++k) {
    std::vector<std::string> line;
    line.reserve(columns);
    for (auto& cell : split) line.push_back(k < cell.size() ? std::move(cell[k]) : std::string());
    rows_.push_back(std::move(line));
  }
}

void PrintableTable::CalculateMaxSize(const std::vector<std::string>& line) {
  for (size_t i = 0; i < line.size() && i < max_sizes_.size(); ++i) {
    max_sizes_[i] = std::max(max_sizes_[i], VisibleWidth(line[i]));
  }
}

std::string PrintableTable::CellValue(size_t col, const std::string& text) const {
  std::string out = text;
  if (col + 1 < headers_.size()) {
    const size_t width = VisibleWidth(text);
    if (max_sizes_[col] > width) out.append(max_sizes_[col] - width, ' ');
  }
  out.append("   ");
  return out;
}

void PrintableTable::PrintLine(std::string& out, const std::vector<std::string>& line,
                               bool header) {
  for (size_t i = 0; i < line.size(); ++i) {
    std::string text = header   ? HeaderColor(line[i])
                       : i == 0 ? TableContentHeaderColor(line[i])
                                : line[i];
    out += CellValue(i, text);
  }
  out.push_back('\n');
}

void PrintableTable::Print() {
  for (const auto& line : rows_) CalculateMaxSize(line);
  CalculateMaxSize(headers_);
  // One write for the whole table, not one per row.
  std::string out;
  if (!header_printed_) {
    PrintLine(out, headers_, true);
    header_printed_ = true;
  }
  for (const auto& line : rows_) PrintLine(out, line, false);
  rows_.clear();
  if (!out.empty()) writer_->Write(out);
}

}  // namespace vt::sdk::stratova::terminal
