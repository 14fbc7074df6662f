// libFuzzer's hooks for changing an input. They change its values, not its bytes, so that every
// input is JSON and gets past the reader.
#include <random>

#include "base/text.h"
#include "support/basics.h"
#include "support/checkout.h"

// Defined by libFuzzer's runtime. It changes `data` in place, may grow it up to `max_size`, and
// returns the new size.
extern "C" size_t LLVMFuzzerMutate(char* data, size_t size, size_t max_size);

namespace tesmar::fuzz {
namespace {

constexpr size_t MAX_CHANGES = 4;
constexpr size_t MAX_WORD_BYTES = 60;
constexpr size_t MAX_GROWTH = 32;
constexpr size_t LONG_TEXT_BYTES = 300;  // more than a file name may have

// The quoted words of the code under test: every key and value that it looks for.
JsonArray quoted_words() {
  // A set drops repeats and sorts, so a seed picks the same word whatever order the folders are
  // walked in.
  std::set<std::string> words;
  for (const char* folder : {"src/store", "src/hub/capture", "src/hub/cloud"}) {
    for (const auto& file : fs::recursive_directory_iterator(test::checkout_file(folder))) {
      const std::string code = try_read_file(file).value_or("");
      const auto pieces = split(code, "\"");
      // The pieces at odd places lie between two quotes: f("a", "b") splits into f( and a and a
      // comma and b and ), so 1 and 3 are the words.
      for (size_t i = 1; i < pieces.size(); i += 2) {
        const std::string word(pieces[i]);
        if (word.size() > MAX_WORD_BYTES || word.ends_with(".h")) continue;
        // A space, a line break or a brace marks a message, a query or a format, not a key.
        if (word.find_first_of(" \n{") == std::string::npos) words.insert(word);
      }
    }
  }
  return {words.begin(), words.end()};
}

// Parsed once. The numbers include both ends of the signed 64-bit range, one past the signed
// 32-bit range and one that no 64-bit integer holds.
const JsonArray& odd_values() {
  static const Json values = R"([
      null, true, false, [], {}, 0, -1, 1, 7, 0.5, -0.0, 1e18, 1e19, 1.7e308, -1.7e308, 5e-324,
      2147483648, 253402300800, 9223372036854775807, -9223372036854775808,
      123456789012345678901234567890, "", " ", "-", "0", "nan", "inf", "1e999", "-1e308", "12%",
      "1,234.5", "12万", "١٢٣٤٥٦", "9223372036854775807", "a\u0000b", "\n", "İß😀", "'%_", "{}",
      "..", "../../../x", "/x", "..\\x", "../../../../x.mp4", "2025-03-10", "2025-03-08",
      "2025-02-30", "0000-00-00", "0001-01-01", "9999-12-31", "2025-03-10 12:00:00"])"_json;
  return values.items();
}

// A value and all within it.
void collect(Json& value, std::vector<Json*>& nodes) {
  // The value goes in before its parts, so the list is never empty and starts with the root. The
  // pointers lead into the tree and hold only until it changes shape.
  nodes.push_back(&value);
  if (value.is_array()) {
    for (Json& item : value.as_array()) collect(item, nodes);
  }
  for (const auto& member : value.members()) collect(*value.as_object().find(member.key), nodes);
}

class Mutator {
 public:
  // All choices come from this generator, so equal input and seed give equal changes.
  explicit Mutator(unsigned seed) : random_(seed) {}

  void change(Json& document) {
    for (size_t left = 1 + below(MAX_CHANGES); left > 0; --left) {
      // Taken as a value of its own before the node is chosen, so a part of the document can be
      // put inside itself.
      Json other = some_value(document);
      Json& node = node_of(document);
      // The root is not replaced here, which would throw away all steps at once.
      if (below(4) == 0 && &node != &document) {
        node = std::move(other);
      } else if (node.is_object()) {
        change_object(node.as_object(), std::move(other));
      } else if (node.is_array()) {
        change_list(node.as_array(), std::move(other));
      } else {
        node = below(2) ? changed_scalar(node) : pick(odd_values());
      }
    }
  }

  // Adds a step of `donor` to those of `document`, or one object's members to another's.
  void cross(Json& document, Json donor) {
    if (below(2) == 0) {
      if (!document.is_array()) document = JsonArray(1, document);
      // A donor without items goes in whole, since `pick` needs a list that is not empty.
      document.as_array().push_back(donor.items().empty() ? donor : pick(donor.items()));
    } else if (Json& node = node_of(document); node.is_object()) {
      node.as_object().update(node_of(donor).members());
    } else {
      node = node_of(donor);
    }
  }

 private:
  // `limit` must be above zero, as it is the divisor.
  size_t below(size_t limit) { return random_() % limit; }
  const Json& pick(const JsonArray& values) { return values[below(values.size())]; }

  const std::string& word() {
    static const JsonArray words = quoted_words();
    return pick(words).as_text();
  }

  Json& node_of(Json& document) {
    std::vector<Json*> nodes;
    collect(document, nodes);
    return *nodes[below(nodes.size())];
  }

  Json some_value(Json& document) {
    // One in four is a word; the rest are split evenly between a copy from the document and an odd
    // value.
    if (below(4) == 0) return word();
    return below(2) ? node_of(document) : pick(odd_values());
  }

  void change_object(JsonObject& object, Json other) {
    if (object.empty() || below(2) == 0) {
      object.set(word(), std::move(other));
      return;
    }
    // Copied, because `take` removes the member that holds the key. Half the time its value then
    // returns under another word, which amounts to a renaming.
    const std::string key = object.begin()[below(object.size())].key;
    Json taken = object.take(key);
    if (below(2)) object.set(word(), std::move(taken));
  }

  void change_list(JsonArray& list, Json other) {
    // A quarter of the changes add `other`. Of the remaining three quarters, two thirds repeat an
    // item, which is half of all, and the last quarter removes one.
    if (list.empty() || below(4) == 0) return list.push_back(std::move(other));
    if (below(3) > 0) return list.push_back(pick(list));
    list.erase(list.begin() + static_cast<ptrdiff_t>(below(list.size())));
  }

  Json changed_scalar(const Json& value) {
    // Anything but text is changed in its JSON spelling.
    std::string text = value.is_text() ? value.as_text() : dump_json(value);
    if (below(20) == 0) return text + std::string(LONG_TEXT_BYTES, '9');
    if (below(5) == 0) return text + word();
    const size_t size = text.size();
    // The mutator works in place and needs room: 5 bytes get a buffer of 37, which is then cut to
    // the size that comes back.
    text.resize(size + MAX_GROWTH);
    text.resize(LLVMFuzzerMutate(text.data(), size, text.size()));
    // A number that still parses stays a number, such as 12 turned into 112, while 1x2 becomes
    // text.
    return value.is_text() ? Json(text) : try_parse_json(text).value_or(text);
  }

  std::mt19937 random_;
};

Json document_of(const char* data, size_t size) {
  // Input that is not JSON starts over as an empty list, to which the changes can add.
  return try_parse_json({data, size}).value_or(JsonArray());
}

// 0, which libFuzzer takes as "try again", when it does not fit.
size_t hand_back(const Json& document, char* out, size_t max_size) {
  const std::string text = dump_json(document, {.compact = true});
  return text.size() > max_size ? 0 : text.copy(out, text.size());
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(char* data, size_t size, size_t max_size, unsigned seed) {
  Json document = document_of(data, size);
  Mutator(seed).change(document);
  return hand_back(document, data, max_size);
}

extern "C" size_t LLVMFuzzerCustomCrossOver(const char* data, size_t size, const char* donor,
                                            size_t donor_size, char* out, size_t max_size,
                                            unsigned seed) {
  Json document = document_of(data, size);
  Mutator(seed).cross(document, document_of(donor, donor_size));
  return hand_back(document, out, max_size);
}

}  // namespace tesmar::fuzz
