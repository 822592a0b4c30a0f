/*
 * Renders small text templates against a tree of texts, lists and records, and lines up
 * tab-separated columns. RenderTemplate first has Parser turn the whole template into nested
 * nodes, then Execute walks them with a current value, the dot, which "with" and "range" replace
 * for their bodies. Errors travel up as results through each recursive call. AlignTabs is a
 * separate step on finished text, since column widths depend on the rendered lines.
 */
#include "cli/template.h"

#include <algorithm>

#include "platform/text.h"

namespace vt::cli {

TemplateValue TemplateValue::List(std::vector<TemplateValue> items) {
  TemplateValue v;
  v.kind_ = Kind::kList;
  v.items_ = std::move(items);
  return v;
}

TemplateValue TemplateValue::Record() {
  TemplateValue v;
  v.kind_ = Kind::kRecord;
  return v;
}

// Replaces the value of an existing key in place, so keys stay unique and keep their first
// position. keys_[i] belongs to items_[i], which is why both vectors grow together here.
TemplateValue& TemplateValue::Set(std::string key, TemplateValue value) {
  for (size_t i = 0; i < keys_.size(); ++i) {
    if (keys_[i] == key) {
      items_[i] = std::move(value);
      return *this;
    }
  }
  keys_.push_back(std::move(key));
  items_.push_back(std::move(value));
  return *this;
}

// Adds an item without a key, which suits lists; record fields go through Set so that keys_ and
// items_ stay paired.
TemplateValue& TemplateValue::Append(TemplateValue value) {
  items_.push_back(std::move(value));
  return *this;
}

// The pointer leads into items_, so a later Set or Append on this record may invalidate it.
const TemplateValue* TemplateValue::Field(std::string_view key) const {
  if (kind_ != Kind::kRecord) return nullptr;
  for (size_t i = 0; i < keys_.size(); ++i) {
    if (keys_[i] == key) return &items_[i];
  }
  return nullptr;
}

// Decides which branch "if", "with" and "range" take. A list or record counts as empty when it has
// no items, whatever those items hold.
bool TemplateValue::Empty() const { return kind_ == Kind::kText ? text_.empty() : items_.empty(); }

namespace {

using platform::Error;

struct Node {
  enum class Type { kText, kValue, kIf, kWith, kRange };
  Type type = Type::kText;
  std::string text;               // kText
  std::vector<std::string> path;  // the field chain of the pipeline; empty for "."
  std::vector<Node> body;
  std::vector<Node> else_body;
};

std::unexpected<Error> Fail(std::string message) {
  return std::unexpected(Error{0, "template: " + std::move(message)});
}

// "." or ".A.B..." into its field chain.
platform::Result<std::vector<std::string>> ParsePipeline(std::string_view s) {
  s = platform::TrimBlanks(s);
  if (s == ".") return std::vector<std::string>{};
  // Only field chains are supported, so function calls such as printf and quoted texts are refused
  // here.
  if (s.empty() || s.front() != '.') return Fail("unsupported pipeline \"" + std::string(s) + "\"");
  std::vector<std::string> path;
  // Each turn takes one dot and the name behind it: ".Inner.X" becomes "Inner", then "X".
  while (!s.empty()) {
    if (s.front() != '.') return Fail("unsupported pipeline \"" + std::string(s) + "\"");
    s.remove_prefix(1);
    size_t n = 0;
    while (n < s.size() && s[n] != '.') {
      const char c = s[n];
      if (!platform::IsAsciiAlnum(c) && c != '_')
        return Fail("bad field name in \"" + std::string(s) + "\"");
      ++n;
    }
    // Catches two dots in a row and a dot at the end.
    if (n == 0) return Fail("empty field name");
    path.emplace_back(s.substr(0, n));
    s.remove_prefix(n);
  }
  return path;
}

// Recursive descent over one shared position: a block's body is parsed by a nested ParseList that
// continues where the outer one stopped. The template text must outlive the parser, but the nodes
// own copies of their strings.
class Parser {
 public:
  explicit Parser(std::string_view t) : t_(t) {}

  platform::Result<std::vector<Node>> Parse() {
    std::vector<Node> nodes;
    std::string ended_by;
    auto r = ParseList(nodes, ended_by);
    if (!r) return std::unexpected(r.error());
    // No block is open at the top level, so a closing keyword here has no partner.
    if (!ended_by.empty()) return Fail("unexpected {{" + ended_by + "}}");
    return nodes;
  }

 private:
  // Parses nodes until the end of input or an {{else}} / {{end}}, whose
  // keyword is left in `ended_by`.
  platform::Result<void> ParseList(std::vector<Node>& out, std::string& ended_by) {
    // An empty keyword on return means the input ran out, which lets the caller detect a block
    // without its end.
    ended_by.clear();
    while (pos_ < t_.size()) {
      const size_t open = t_.find("{{", pos_);
      if (open == std::string_view::npos) {
        out.push_back(Node{Node::Type::kText, std::string(t_.substr(pos_)), {}, {}, {}});
        pos_ = t_.size();
        break;
      }
      if (open > pos_) {
        out.push_back(
            Node{Node::Type::kText, std::string(t_.substr(pos_, open - pos_)), {}, {}, {}});
      }
      const size_t close = t_.find("}}", open + 2);
      if (close == std::string_view::npos) return Fail("unclosed action");
      const std::string_view action = platform::TrimBlanks(t_.substr(open + 2, close - open - 2));
      // Moves past the action before any recursion, so that the nested call starts at the body.
      pos_ = close + 2;

      if (action == "end" || action == "else") {
        ended_by = std::string(action);
        return {};
      }
      Node::Type type = Node::Type::kValue;
      std::string_view pipeline = action;
      for (const auto& [word, t] : {std::pair{std::string_view("if"), Node::Type::kIf},
                                    std::pair{std::string_view("with"), Node::Type::kWith},
                                    std::pair{std::string_view("range"), Node::Type::kRange}}) {
        // A blank or tab must follow the keyword. A bare "if" therefore stays a value action, and
        // ParsePipeline refuses it for lacking a dot.
        if (action.size() > word.size() && action.substr(0, word.size()) == word &&
            (action[word.size()] == ' ' || action[word.size()] == '\t')) {
          type = t;
          pipeline = action.substr(word.size());
          break;
        }
      }
      auto path = ParsePipeline(pipeline);
      if (!path) return std::unexpected(path.error());
      Node node{type, {}, std::move(*path), {}, {}};
      if (type != Node::Type::kValue) {
        std::string kw;
        if (auto r = ParseList(node.body, kw); !r) return r;
        if (kw == "else") {
          // Reuses kw, so a second "else" in the same block leaves "else" in it and fails the
          // check below.
          if (auto r = ParseList(node.else_body, kw); !r) return r;
        }
        if (kw != "end") return Fail("missing {{end}}");
      }
      out.push_back(std::move(node));
    }
    return {};
  }

  std::string_view t_;
  size_t pos_ = 0;
};

// An empty path returns the dot itself. The result points into the data, which must outlive its
// use.
platform::Result<const TemplateValue*> Resolve(const TemplateValue& dot,
                                               const std::vector<std::string>& path) {
  const TemplateValue* v = &dot;
  for (const auto& key : path) {
    const TemplateValue* next = v->Field(key);
    if (next == nullptr) return Fail("no field \"" + key + "\"");
    v = next;
  }
  return v;
}

// Appends to `out` as it goes, so after an error the text is incomplete and RenderTemplate drops
// it.
platform::Result<void> Execute(const std::vector<Node>& nodes, const TemplateValue& dot,
                               std::string& out) {
  for (const auto& n : nodes) {
    if (n.type == Node::Type::kText) {
      out += n.text;
      continue;
    }
    auto v = Resolve(dot, n.path);
    if (!v) return std::unexpected(v.error());
    const TemplateValue& value = **v;
    switch (n.type) {
      case Node::Type::kValue:
        if (value.kind() != TemplateValue::Kind::kText)
          return Fail("cannot print a list or record");
        out += value.text();
        break;
      case Node::Type::kIf:
        // Unlike "with", "if" leaves the dot unchanged in both branches.
        if (auto r = Execute(value.Empty() ? n.else_body : n.body, dot, out); !r) return r;
        break;
      case Node::Type::kWith:
        if (value.Empty()) {
          // The else branch keeps the outer dot, as the tested value is empty.
          if (auto r = Execute(n.else_body, dot, out); !r) return r;
        } else if (auto r = Execute(n.body, value, out); !r) {
          return r;
        }
        break;
      case Node::Type::kRange:
        if (value.kind() != TemplateValue::Kind::kList) return Fail("range over a non-list");
        if (value.Empty()) {
          if (auto r = Execute(n.else_body, dot, out); !r) return r;
        }
        for (const auto& item : value.items()) {
          if (auto r = Execute(n.body, item, out); !r) return r;
        }
        break;
      case Node::Type::kText: break;
    }
  }
  return {};
}

// Counts the bytes that do not continue a UTF-8 sequence, that is, not of the form 10xxxxxx:
// "\xc3\xa9" counts as 1. This is the number of code points, not the display width.
size_t CodePoints(std::string_view s) {
  size_t n = 0;
  for (const char c : s) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  }
  return n;
}

}  // namespace

platform::Result<std::string> RenderTemplate(std::string_view templ, const TemplateValue& data) {
  auto nodes = Parser(templ).Parse();
  if (!nodes) return std::unexpected(nodes.error());
  std::string out;
  if (auto r = Execute(*nodes, data, out); !r) return std::unexpected(r.error());
  return out;
}

// Works column by column: neighbouring lines that have the column form a run and share its width,
// the longest cell plus 2. A line without that column ends the run.
std::string AlignTabs(std::string_view text) {
  // Split into lines, each into cells; all cells but a line's last one
  // were ended by a tab.
  struct Line {
    std::vector<std::string_view> cells;
    bool newline = false;
  };
  // The cells are views into `text`, so nothing is copied until the output is built.
  std::vector<Line> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    const bool nl = end != std::string_view::npos;
    if (!nl) end = text.size();
    Line line;
    line.newline = nl;
    std::string_view rest = text.substr(start, end - start);
    for (;;) {
      const size_t tab = rest.find('\t');
      if (tab == std::string_view::npos) break;
      line.cells.push_back(rest.substr(0, tab));
      rest.remove_prefix(tab + 1);
    }
    line.cells.push_back(rest);
    lines.push_back(std::move(line));
    start = nl ? end + 1 : end;
  }

  // widths[i][c]: the padded width of cell c of line i.
  std::vector<std::vector<size_t>> widths(lines.size());
  size_t max_cols = 0;
  // Every line holds at least one cell, even a blank one, so the subtraction cannot wrap.
  for (const auto& l : lines) max_cols = std::max(max_cols, l.cells.size() - 1);
  for (size_t c = 0; c < max_cols; ++c) {
    size_t i = 0;
    while (i < lines.size()) {
      if (lines[i].cells.size() - 1 <= c) {
        ++i;
        continue;
      }
      size_t j = i;
      size_t w = 0;
      while (j < lines.size() && lines[j].cells.size() - 1 > c) {
        w = std::max(w, CodePoints(lines[j].cells[c]));
        ++j;
      }
      for (size_t k = i; k < j; ++k) {
        // A line that has column c also has all earlier ones, so this adds exactly one entry and
        // keeps the widths already set.
        widths[k].resize(c + 1);
        widths[k][c] = w + 2;
      }
      i = j;
    }
  }

  std::string out;
  out.reserve(text.size() + 64);
  for (size_t i = 0; i < lines.size(); ++i) {
    const auto& cells = lines[i].cells;
    for (size_t c = 0; c + 1 < cells.size(); ++c) {
      out += cells[c];
      // Cannot underflow: the width is the run's longest cell plus 2, so at least two blanks
      // follow.
      out.append(widths[i][c] - CodePoints(cells[c]), ' ');
    }
    // The last cell gets no padding, which avoids adding blanks at the line's end.
    out += cells.back();
    if (lines[i].newline) out.push_back('\n');
  }
  return out;
}

}  // namespace vt::cli
