/*
 * Asks a question, reads one answer and converts it, repeating after a bad answer. Resolve in the
 * header packs the destination into a Value for ResolveSingle, or hands a text with choices to
 * ResolveChoices. Both build the question once, then loop over Read, the checks and the
 * conversion. The destination changes only after an accepted answer, so the hint in the question
 * stays true across repeats.
 */
#include "sdk/stratova/terminal/prompt.h"

#include <charconv>
#include <cmath>

#include "platform/console.h"
#include "platform/text.h"
#include "sdk/i18n/i18n.h"
#include "sdk/stratova/terminal/color.h"
#include "sdk/stratova/terminal/format.h"
#include "sdk/stratova/terminal/text.h"

namespace vt::sdk::stratova::terminal {
namespace {

using sdk::i18n::T;

// A decimal integer with an optional sign, over its whole text.
std::optional<int64_t> ParseSigned(std::string_view s) {
  if (s.starts_with('+')) s.remove_prefix(1);
  return platform::ParseNumber<int64_t>(s);
}

std::optional<uint64_t> ParseUnsigned(std::string_view s) {
  return platform::ParseNumber<uint64_t>(s);
}

std::optional<double> ParseFloat(std::string_view s) {
  // from_chars takes no leading plus, so one is removed first.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || s.front() == '+') return std::nullopt;
  double v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  // Text after the number ("1.5x") and values beyond a double ("1e999") are both refused.
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

// These are the translated texts shown before asking again, while InputError holds the fixed ones
// returned to the caller. A refusal by the caller's check is shown in its own words.
std::string ReaskMessage(const PromptError& e) {
  switch (e.kind) {
    case PromptErrorKind::kEmpty: return T("Please enter value.");
    case PromptErrorKind::kNotANumber: return T("Please enter a valid number.");
    case PromptErrorKind::kNotAFloat: return T("Please enter a valid floating number.");
    case PromptErrorKind::kNotABool: return T("Please enter 'y', 'n', 'yes' or 'no'.");
    default: return e.message;
  }
}

}  // namespace

PromptError InputError(PromptErrorKind kind) {
  switch (kind) {
    case PromptErrorKind::kEmpty: return {kind, "input is empty"};
    case PromptErrorKind::kNotANumber: return {kind, "input is not a number"};
    case PromptErrorKind::kNotAFloat: return {kind, "input is not a floating point number"};
    case PromptErrorKind::kNotABool: return {kind, "input must be 'y', 'n', 'yes' or 'no'"};
    case PromptErrorKind::kOutOfRange: return {kind, "input is out of range"};
    default: return {kind, ""};
  }
}

std::expected<void, PromptError> Prompt::Unsupported(std::string_view type) const {
  return std::unexpected(
      PromptError{PromptErrorKind::kDestination,
                  message_ + " (unsupported destination type: " + std::string(type) + ")"});
}

// The hint shows what an empty answer will keep, so a required question has none. A yes/no
// question then still lists its letters, without the capital that marks the default.
std::string Prompt::SinglePrompt(const Value& v) const {
  if (options_.HideDefault) return message_;
  switch (v.kind) {
    case Value::kBool:
      if (options_.Required) return message_ + " [y/n]";
      return message_ + (v.b ? " [Y/n]" : " [y/N]");
    case Value::kSigned:
      return options_.Required ? message_ : message_ + " (" + std::to_string(v.i) + ")";
    case Value::kUnsigned:
      return options_.Required ? message_ : message_ + " (" + std::to_string(v.u) + ")";
    case Value::kFloat:
      return options_.Required ? message_ : message_ + " (" + DefaultForm(v.d) + ")";
    case Value::kText: break;
  }
  return options_.Required ? message_ : message_ + " (" + v.s + ")";
}

std::string Prompt::ChoicesPrompt(const std::string& current) const {
  std::string q = message_;
  for (size_t i = 0; i < choices_.size(); ++i) {
    q += "\n" + std::to_string(i + 1) + ". " + choices_[i];
  }
  q += T("\nEnter a number");
  if (!options_.HideDefault && !options_.Required) {
    std::string number;
    for (size_t i = 0; i < choices_.size(); ++i) {
      // With equal choices the first one's number is shown: for choices a, b, b and current value
      // b the hint is " (2)".
      if (choices_[i] == current) {
        number = std::to_string(i + 1);
        break;
      }
    }
    q += " (" + number + ")";
  }
  return q;
}

platform::Result<std::string> Prompt::ReadLine() {
  // One byte at a time, so nothing after the line is taken from the input;
  // a line without its end is no answer.
  bool ended = false;
  auto line = platform::ReadLineWith([this, &ended](char& c) {
    auto n = reader_->Read(&c, 1);
    if (n && *n == 0) ended = true;
    return n;
  });
  if (!line) return std::unexpected(line.error());
  // `ended` tells a last line without a line end from a complete one: input "yes" with no newline
  // after it is reported as EOF, not taken as yes.
  if (!*line || ended) return std::unexpected(platform::Error{0, "EOF"});
  // An answer of blanks becomes empty and so counts as no answer in the callers.
  return std::string(platform::TrimSpace(**line));
}

std::expected<std::string, PromptError> Prompt::Read(std::string_view question) {
  writer_->Write(SafeText(question) + PromptColor(">") + " ");
  const bool terminal = reader_->IsTerminal();
  platform::Result<std::string> answer;
  if (options_.HideInput) {
    if (terminal) {
      // A hidden answer from a terminal is not trimmed, so blanks around a password survive.
      // ReadLine trims the piped one.
      auto hidden = reader_->ReadHiddenLine();
      if (!hidden)
        answer = std::unexpected(hidden.error());
      else if (!*hidden)
        answer = std::unexpected(platform::Error{0, "EOF"});
      else
        answer = std::move(**hidden);
    } else {
      answer = ReadLine();
    }
    // The user's Enter was not echoed.
    writer_->Write("\n");
  } else {
    answer = ReadLine();
    if (!answer) {
      // Keep what follows off the question's line.
      writer_->Write("\n");
    } else if (!terminal) {
      // Piped input: show the answer so that the transcript reads as typed.
      writer_->Write(SafeText(*answer) + "\n");
    }
  }
  if (!answer) {
    return std::unexpected(PromptError{PromptErrorKind::kRead,
                                       T("Could not read from input: ") + answer.error().message});
  }
  return *std::move(answer);
}

// Sets the member of `v` that fits its kind, and only on success. A number outside the caller's
// type gets the same error as text that is no number: 300 for an 8-bit signed destination is
// kNotANumber.
std::optional<PromptError> Prompt::ResolveValue(std::string_view answer, Value& v) const {
  switch (v.kind) {
    case Value::kBool: {
      const std::string a = platform::AsciiLower(answer);
      if (a == "y" || a == "yes")
        v.b = true;
      else if (a == "n" || a == "no")
        v.b = false;
      else
        return InputError(PromptErrorKind::kNotABool);
      return std::nullopt;
    }
    case Value::kSigned: {
      auto n = ParseSigned(answer);
      if (!n || *n < v.min_i || *n > v.max_i) return InputError(PromptErrorKind::kNotANumber);
      v.i = *n;
      return std::nullopt;
    }
    case Value::kUnsigned: {
      auto n = ParseUnsigned(answer);
      if (!n || *n > v.max_u) return InputError(PromptErrorKind::kNotANumber);
      v.u = *n;
      return std::nullopt;
    }
    case Value::kFloat: {
      auto d = ParseFloat(answer);
      // Infinity and NaN pass, as every floating type here can hold them. A finite value beyond
      // the type's maximum, such as 1e39 for a 4-byte float, must stop here because Resolve then
      // casts without a check.
      if (!d || (std::isfinite(*d) && std::fabs(*d) > v.max_d))
        return InputError(PromptErrorKind::kNotAFloat);
      v.d = *d;
      return std::nullopt;
    }
    case Value::kText: v.s = std::string(answer); return std::nullopt;
  }
  return std::nullopt;
}

std::expected<void, PromptError> Prompt::ResolveSingle(Value& v) {
  const std::string question = SinglePrompt(v);
  for (;;) {
    auto answer = Read(question);
    // A failed read ends the question even without NoLoop. Asking again at end of input would
    // never stop.
    if (!answer) return std::unexpected(answer.error());
    std::optional<PromptError> err;
    // The caller's check sees the text before conversion and isn't run on an empty answer, so a
    // default kept by pressing Enter goes unchecked. With no error set, `v` still holds that
    // default.
    if (!answer->empty()) {
      if (options_.ValidateFunc) {
        if (auto refused = options_.ValidateFunc(*answer))
          err = PromptError{PromptErrorKind::kInvalid, *refused};
      }
      if (!err) err = ResolveValue(*answer, v);
    } else if (options_.Required) {
      err = InputError(PromptErrorKind::kEmpty);
    }
    if (!err) return {};
    if (options_.NoLoop) return std::unexpected(*err);
    writer_->Write(SafeText(FailureColor(ReaskMessage(*err))) + "\n");
  }
}

std::expected<void, PromptError> Prompt::ResolveChoices(std::string& dest) {
  const std::string question = ChoicesPrompt(dest);
  const auto count = static_cast<int64_t>(choices_.size());
  for (;;) {
    auto answer = Read(question);
    if (!answer) return std::unexpected(answer.error());
    std::optional<PromptError> err;
    // 0 stands for no choice made: an accepted empty answer leaves `dest` as it was.
    int64_t chosen = 0;
    if (!answer->empty()) {
      auto n = ParseSigned(*answer);
      if (!n)
        err = InputError(PromptErrorKind::kNotANumber);
      else if (*n < 1 || *n > count)
        err = InputError(PromptErrorKind::kOutOfRange);
      else
        chosen = *n;
    } else if (options_.Required) {
      err = InputError(PromptErrorKind::kEmpty);
    }
    if (!err) {
      // Choices are numbered from 1 on screen, so answer 2 picks choices_[1]. The range check
      // above keeps the index valid.
      if (chosen > 0) dest = choices_[static_cast<size_t>(chosen - 1)];
      return {};
    }
    if (options_.NoLoop) return std::unexpected(*err);
    // Each kind of bad answer gets this one message. The kinds stay distinct for a caller that set
    // NoLoop.
    const std::string reask =
        T("Please enter a number between 1 to {{.Count}}.", {{"Count", std::to_string(count)}});
    writer_->Write(SafeText(FailureColor(reask)) + "\n");
  }
}

}  // namespace vt::sdk::stratova::terminal
