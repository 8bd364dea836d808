// The texts of an import's failures, in Dutch for the bridge and in English
// for a terminal.

#include "ncdu_import.hpp"

namespace tallyroot {
namespace {

// Both members point at string literals, which live as long as the program, so a Texts can be
// copied and returned freely and nothing has to be released.
struct Texts {
  const char* dutch;
  const char* english;
};

// Picks the pair by a switch without a default, which lets a compiler that checks enum switches
// warn when a new problem has no text here. The texts are fragments without a capital or full
// stop, because import_error_text() may put a position before them and a key or a limit after
// them.
Texts texts(ImportProblem p) {
  switch (p) {
    // Empty rather than a word, so that import_error_text() yields an empty string when there is
    // no problem and no line.
    case ImportProblem::none: return {"", ""};
    case ImportProblem::not_found: return {"niet gevonden", "not found"};
    case ImportProblem::no_access: return {"geen toegang", "permission denied"};
    case ImportProblem::not_a_file: return {"geen bestand", "not a regular file"};
    case ImportProblem::cancelled: return {"afgebroken", "cancelled"};
    case ImportProblem::out_of_memory: return {"te weinig geheugen", "out of memory"};
    case ImportProblem::too_large: return {"te groot", "too large"};
    case ImportProblem::read_failed:
      return {"het bestand kon niet verder gelezen worden", "the file could not be read any further"};
    case ImportProblem::shortened:
      return {"het bestand werd korter terwijl het gelezen werd", "the file got shorter while it was read"};
    case ImportProblem::ends_early: return {"het bestand houdt te vroeg op", "the file ends too early"};
    case ImportProblem::expected_key:
      return {"verwachtte een naam tussen aanhalingstekens", "expected a name in quotation marks"};
    case ImportProblem::expected_colon: return {"verwachtte ':'", "expected ':'"};
    case ImportProblem::expected_value: return {"verwachtte een waarde", "expected a value"};
    case ImportProblem::expected_comma_or_brace: return {"verwachtte ',' of '}'", "expected ',' or '}'"};
    case ImportProblem::expected_comma_or_bracket: return {"verwachtte ',' of ']'", "expected ',' or ']'"};
    case ImportProblem::trailing_text: return {"tekst na het einde", "text after the end"};
    case ImportProblem::nested_too_deep: return {"mappen te diep genest", "folders nested too deeply"};
    case ImportProblem::invalid_number: return {"ongeldig getal", "invalid number"};
    case ImportProblem::invalid_literal: return {"ongeldige waarde", "invalid value"};
    case ImportProblem::invalid_escape: return {"ongeldige escape", "invalid escape"};
    case ImportProblem::lone_surrogate:
      return {"ongeldige escape: losse surrogaat", "invalid escape: lone surrogate"};
    case ImportProblem::control_character:
      return {"ongeldig teken in een tekst", "invalid character in a string"};
    case ImportProblem::text_too_long: return {"tekst te lang", "string too long"};
    case ImportProblem::expected_number_or_folder:
      return {"verwachtte een getal of een map", "expected a number or a folder"};
    case ImportProblem::expected_number: return {"verwachtte een getal", "expected a number"};
    case ImportProblem::expected_metadata: return {"verwachtte de metagegevens", "expected the metadata"};
    case ImportProblem::expected_folder: return {"verwachtte een map", "expected a folder"};
    case ImportProblem::not_version_1: return {"geen ncdu-export van versie 1", "not an ncdu export of version 1"};
    case ImportProblem::no_folders: return {"geen mappen in het bestand", "no folders in the file"};
    case ImportProblem::folder_starts_with_object:
      return {"een map begint met een object", "a folder starts with an object"};
    case ImportProblem::missing_name: return {"een naam ontbreekt", "a name is missing"};
    case ImportProblem::invalid_name: return {"ongeldige naam", "invalid name"};
    case ImportProblem::name_too_long: return {"naam te lang", "name too long"};
    // This text and the next end in "bij" and "at" because import_error_text() adds the quoted key
    // right after them, as in: negative number at "dsize".
    case ImportProblem::negative_number: return {"negatief getal bij", "negative number at"};
    case ImportProblem::not_whole_number: return {"geen geheel getal bij", "not a whole number at"};
    case ImportProblem::too_many_entries: return {"te veel mappen en bestanden", "too many files and folders"};
    case ImportProblem::too_many_names: return {"te veel namen in één map", "too many names in one folder"};
  }
  // Reached only by a value that matches no case above, such as an enumerator added without its
  // texts.
  return {"onbekend", "unknown"};
}

}  // namespace

// Gives each problem a fixed word, spelled like its enumerator, for import_error_code(). These
// words are part of the code string that goes over the bridge, so changing one changes what the
// receiver has to recognise. The view points at a literal and stays valid after the call.
std::string_view import_problem_name(ImportProblem p) {
  switch (p) {
    case ImportProblem::none: return "none";
    case ImportProblem::not_found: return "not_found";
    case ImportProblem::no_access: return "no_access";
    case ImportProblem::not_a_file: return "not_a_file";
    case ImportProblem::cancelled: return "cancelled";
    case ImportProblem::out_of_memory: return "out_of_memory";
    case ImportProblem::too_large: return "too_large";
    case ImportProblem::read_failed: return "read_failed";
    case ImportProblem::shortened: return "shortened";
    case ImportProblem::ends_early: return "ends_early";
    case ImportProblem::expected_key: return "expected_key";
    case ImportProblem::expected_colon: return "expected_colon";
    case ImportProblem::expected_value: return "expected_value";
    case ImportProblem::expected_comma_or_brace: return "expected_comma_or_brace";
    case ImportProblem::expected_comma_or_bracket: return "expected_comma_or_bracket";
    case ImportProblem::trailing_text: return "trailing_text";
    case ImportProblem::nested_too_deep: return "nested_too_deep";
    case ImportProblem::invalid_number: return "invalid_number";
    case ImportProblem::invalid_literal: return "invalid_literal";
    case ImportProblem::invalid_escape: return "invalid_escape";
    case ImportProblem::lone_surrogate: return "lone_surrogate";
    case ImportProblem::control_character: return "control_character";
    case ImportProblem::text_too_long: return "text_too_long";
    case ImportProblem::expected_number_or_folder: return "expected_number_or_folder";
    case ImportProblem::expected_number: return "expected_number";
    case ImportProblem::expected_metadata: return "expected_metadata";
    case ImportProblem::expected_folder: return "expected_folder";
    case ImportProblem::not_version_1: return "not_version_1";
    case ImportProblem::no_folders: return "no_folders";
    case ImportProblem::folder_starts_with_object: return "folder_starts_with_object";
    case ImportProblem::missing_name: return "missing_name";
    case ImportProblem::invalid_name: return "invalid_name";
    case ImportProblem::name_too_long: return "name_too_long";
    case ImportProblem::negative_number: return "negative_number";
    case ImportProblem::not_whole_number: return "not_whole_number";
    case ImportProblem::too_many_entries: return "too_many_entries";
    case ImportProblem::too_many_names: return "too_many_names";
  }
  // A new enumerator without a case ends up here, and its code would then read "import:unknown:"
  // and a position.
  return "unknown";
}

std::string import_error_code(const ImportError& error) {
  std::string out = "import:";
  out += import_problem_name(error.problem);
  out += ':' + std::to_string(error.line) + ':' + std::to_string(error.line == 0 ? 0 : error.column == 0 ? 1 : error.column);
  // The key goes in last and unescaped, so a receiver that splits on colons has to take everything
  // after the fourth one as the key.
  if (error.problem == ImportProblem::negative_number || error.problem == ImportProblem::not_whole_number)
    out += ':' + error.key;
  // The limit is given in full here, while import_error_text() rounds it to megabytes. No problem
  // has both a key and a limit, so the fifth field has one meaning per problem.
  if (error.problem == ImportProblem::too_large) out += ':' + std::to_string(error.limit);
  return out;
}

// Chooses by the problem alone: the cases listed pass on the text already in outcome.error, and
// the others are turned into a code with a position.
std::string import_bridge_error(const ImportOutcome& outcome) {
  switch (outcome.failure.problem) {
    // The bridge's own fixed texts, which the page knows already.
    case ImportProblem::none:
    case ImportProblem::not_found:
    case ImportProblem::no_access:
    case ImportProblem::cancelled:
    case ImportProblem::out_of_memory: return outcome.error;
    // not_a_file is not in the list above, so as a problem it travels as a code. A newly added
    // problem does too, and needs its word in import_problem_name().
    default: return import_error_code(outcome.failure);
  }
}

std::string import_error_text(const ImportError& error, TextLanguage language) {
  // Any language other than Dutch gets the English texts.
  const bool dutch = language == TextLanguage::dutch;
  const Texts t = texts(error.problem);
  std::string out;
  if (error.line > 0) {
    // The column is raised from 0 to 1 as in import_error_code(), so that the message and the code
    // point at the same place.
    out = (dutch ? "regel " : "line ") + std::to_string(error.line) + (dutch ? ", kolom " : ", column ") +
          std::to_string(error.column == 0 ? 1 : error.column) + ": ";
  }
  out += dutch ? t.dutch : t.english;
  // The same two problems carry a key in import_error_code(). Another problem with a key has to be
  // added in both places, with a text that reads well before a quoted name.
  if (error.problem == ImportProblem::negative_number || error.problem == ImportProblem::not_whole_number)
    out += " \"" + error.key + "\"";
  if (error.problem == ImportProblem::too_large) {
    // Whole megabytes, rounded down: the limit is a share of what the system had free.
    const std::string mb = std::to_string(error.limit / 1000000);
    // With a limit of 1999999 the division gives 1, so the message says more than 1 MB; rounding
    // down keeps "more than" true.
    out += dutch ? ": de scan heeft meer dan " + mb + " MB geheugen nodig"
                 : ": the scan needs more than " + mb + " MB of memory";
  }
  return out;
}

}  // namespace tallyroot
