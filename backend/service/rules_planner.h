#pragma once

#include <nlohmann/json.hpp>

// The planning service's own engine: a deterministic plan computed from the compact file
// entries the desktop sends ({path, type, extension, DateTimeOriginal?, summary?}), with no
// model involved.
//
// - Images with a readable capture date go to Images/<year>/<MM Month>/ and are renamed
//   after the capture time ("2023-03-14 10.22.05.jpg"); images without one go to
//   Images/Undated/ under their own name.
// - Documents go to Documents/<kind>/ (PDF, Word, Spreadsheets, ...), videos to Videos/,
//   everything else to a folder named after its type (Audio, Archives, ...) or, failing
//   that, Other/<EXT>.
//
// Destinations are relative to the base folder, with "/" separators; the desktop joins
// them with the folder it organizes. Every name is made safe for Windows and POSIX file
// systems and can never climb out of the base folder. Two entries never get the same
// destination (compared without regard to case): later ones get " (2)", " (3)", ...
// Entries without a usable path are left out of the plan, and so are files that already
// lie where the rules would put them (under `base_path`), so that organizing a folder a
// second time proposes nothing for it.
namespace rules_planner {

// Returns the plan array: [{original_path, proposed_destination, reason}, ...] in the
// order of `files`. `files` must be an array; non-object elements are skipped.
nlohmann::json make_plan(const nlohmann::json &files, const std::string &base_path = {});

} // namespace rules_planner
