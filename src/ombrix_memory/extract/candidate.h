#pragma once

#include <optional>
#include <string>
#include <variant>

#include "ombrix_memory/state/inserts.h"

// What extraction proposes for the world model: the user's commitments and
// open loops found in one stored text, each still to be matched against the
// rows that exist.
namespace ombrix_memory::extract {

using Direction = state::Direction;
using LoopKind = state::LoopKind;

struct Commitment {
  std::string text;                  // the wording, at most 200 bytes from extraction
  std::optional<std::string> quote;  // the supporting span of the source; extraction leaves it empty
  double confidence = 0.0;
  Direction direction = Direction::Mine;

  friend bool operator==(const Commitment&, const Commitment&) = default;
};

struct OpenLoop {
  std::string text;
  std::optional<std::string> quote;
  double confidence = 0.0;
  LoopKind kind = LoopKind::Other;

  friend bool operator==(const OpenLoop&, const OpenLoop&) = default;
};

using Candidate = std::variant<Commitment, OpenLoop>;

}  // namespace ombrix_memory::extract
