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

size_t VisibleWidth(std::string_view text) { return DisplayWidth(Decolorize(text)); }

}  // namespace

PrintableTable::PrintableTable(Output& writer, const std::vector<std::string>& headers)
    : writer_(&writer), max_sizes_(headers.size(), 0) {
  headers_.reserve(headers.size());
  for (const auto& h : headers) {
    std::string line = SafeCell(h);
    std::replace(line.begin(), line.end(), '\n', ' ');
    max_sizes_[headers_.size()] = VisibleWidth(line);
    headers_.push_back(std::move(line));
  }
}

void PrintableTable::Add(const std::vector<std::string>& cells) {
  const size_t columns = std::min(cells.size(), headers_.size());
  if (columns == 0) return;
  std::vector<std::string> safe;
  safe.reserve(columns);
  for (size_t i = 0; i < columns; ++i) safe.push_back(SafeCell(cells[i]));
  // A cell with line breaks spans as many printed lines; the other cells of
  // those lines are empty.
  std::vector<std::string_view> rest(safe.begin(), safe.end());
  std::vector<std::string_view> line(columns);
  for (bool more = true; more;) {
    more = false;
    for (size_t i = 0; i < columns; ++i) {
      const size_t nl = rest[i].find('\n');
      line[i] = rest[i].substr(0, nl);
      rest[i] = nl == std::string_view::npos ? std::string_view() : rest[i].substr(nl + 1);
      more = more || nl != std::string_view::npos;
    }
    AddLine(line);
  }
}

void PrintableTable::AddLine(const std::vector<std::string_view>& cells) {
  if (blocks_.empty() || blocks_.back().text.size() >= kBlock) {
    blocks_.emplace_back();
    blocks_.back().text.reserve(kBlock + kBlock / 4);
  }
  Block& block = blocks_.back();
  for (size_t i = 0; i < cells.size(); ++i) {
    const size_t width = VisibleWidth(cells[i]);
    max_sizes_[i] = std::max(max_sizes_[i], width);
    block.text.append(cells[i]);
    block.text.push_back('\0');
    block.widths.push_back(width);
  }
  block.line_cells.push_back(cells.size());
}

void PrintableTable::PrintCell(std::string& out, size_t col, std::string_view text, size_t width,
                               bool header) const {
  if (header) {
    out += HeaderColor(text);
  } else if (col == 0) {
    out += TableContentHeaderColor(text);
  } else {
    out.append(text);
  }
  if (col + 1 < headers_.size() && max_sizes_[col] > width)
    out.append(max_sizes_[col] - width, ' ');
  out.append("   ");
}

void PrintableTable::Print() {
  // One write for a table of ordinary size; a long one goes out in writes
  // of about kWrite bytes rather than all of it held once more as output.
  constexpr size_t kWrite = size_t{1} << 20;
  std::string out;
  if (!header_printed_) {
    for (size_t i = 0; i < headers_.size(); ++i) {
      PrintCell(out, i, headers_[i], VisibleWidth(headers_[i]), true);
    }
    out.push_back('\n');
    header_printed_ = true;
  }
  for (const Block& block : blocks_) {
    std::string_view text = block.text;
    const size_t* width = block.widths.data();
    for (const size_t count : block.line_cells) {
      for (size_t i = 0; i < count; ++i, ++width) {
        const size_t end = text.find('\0');
        PrintCell(out, i, text.substr(0, end), *width, false);
        text.remove_prefix(end + 1);
      }
      out.push_back('\n');
      if (out.size() >= kWrite) {
        writer_->Write(out);
        out.clear();
      }
    }
  }
  blocks_.clear();
  if (!out.empty()) writer_->Write(out);
}

}  // namespace vt::sdk::stratova::terminal
