#pragma once
// The small text-template language of the help output. Help templates are
// plain text with actions in double braces:
//   {{.}}                 the current value
//   {{.Name}}             a field of the current record (fields chain: .A.B)
//   {{if X}}..{{else}}..{{end}}    X not empty
//   {{with X}}..{{end}}   X not empty; inside, the current value is X
//   {{range X}}..{{end}}  once per element of X, which becomes the current value
// A value is a text, a list or a record; a text, list or record is "empty"
// when it has no characters, elements or fields.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error.h"

namespace vt::cli {

class TemplateValue {
 public:
  enum class Kind { kText, kList, kRecord };

  TemplateValue() = default;
  TemplateValue(std::string text) : text_(std::move(text)) {}  // NOLINT: implicit by design
  TemplateValue(const char* text) : text_(text) {}             // NOLINT
  static TemplateValue List(std::vector<TemplateValue> items = {});
  static TemplateValue Record();

  // Adds a field to a record; returns *this for chaining.
  TemplateValue& Set(std::string key, TemplateValue value);
  // Appends an element to a list.
  TemplateValue& Append(TemplateValue value);

  Kind kind() const { return kind_; }
  const std::string& text() const { return text_; }
  const std::vector<TemplateValue>& items() const { return items_; }
  // The field of a record, or nullptr when there is none.
  const TemplateValue* Field(std::string_view key) const;
  bool Empty() const;

 private:
  Kind kind_ = Kind::kText;
  std::string text_;
  std::vector<TemplateValue> items_;
  std::vector<std::string> keys_;  // parallel to items_ for a record
};

// Renders `templ` with `data`. Fails on a malformed template and on a field
// that the data does not hold; nothing partial is returned then.
platform::Result<std::string> RenderTemplate(std::string_view templ, const TemplateValue& data);

// Aligns tab-separated cells the way help output lists flags and commands:
// within a run of consecutive lines that all have a cell ended by a tab in
// the same column, that column is padded with blanks to the widest cell
// (counted in code points) plus two. Text after a line's last tab is not
// padded; lines without tabs pass unchanged and end a run.
std::string AlignTabs(std::string_view text);

}  // namespace vt::cli
