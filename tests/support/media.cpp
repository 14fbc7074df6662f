/*
 * Supports tests that handle media: environment variables changed for a scope, a Python server
 * that shares a folder with the test, and clips made as random bytes or by ffmpeg. The test puts
 * files into the folder and reads the log of requests from it.
 */
#include "support/media.h"

#include <cstdlib>
#include <random>

#include "base/error.h"
#include "base/text.h"
#include "base/url.h"
#include "support/checkout.h"

namespace tesmar::test {

ScopedVariable::ScopedVariable(const char* name, const std::string& value) : name_(name) {
  // Copied before setenv, which may invalidate the pointer that getenv returned.
  if (const char* earlier = std::getenv(name)) earlier_ = earlier;
  setenv(name, value.c_str(), 1);
}

ScopedVariable::~ScopedVariable() {
  // A variable that did not exist before is removed again, not left empty.
  earlier_ ? setenv(name_, earlier_->c_str(), 1) : unsetenv(name_);
}

Command MediaServer::command() const {
  make_folders(file(""));
  return {"/usr/bin/python3", {checkout_file("tests/support/media_server.py"), folder_.path()}};
}

std::string MediaServer::url(std::string_view target) {
  return fmt::format("https://v1.douyinvod.com/{}", target);
}

// Adds its two parameters with "&" if the address has a query already: "a?x=1", 2 and "b" give
// "a?x=1&after=2&then=b".
std::string MediaServer::changing(std::string_view first, int count, std::string_view then) {
  return fmt::format("{}{}after={}&then={}", first, contains(first, "?") ? "&" : "?", count,
                     percent_encode(then));
}

void MediaServer::put(std::string_view name, std::string_view bytes) const {
  File::create(file(name)).write(bytes);
}

std::vector<Json> MediaServer::take_requests() const {
  std::vector<Json> requests;
  const fs::path log = folder_ / "requests.jsonl";
  for (const std::string& line : split(try_read_file(log).value_or(""), "\n")) {
    if (!line.empty()) requests.push_back(parse_json(line));
  }
  // Removing the log makes the next call return only the requests made since.
  remove_file(log);
  return requests;
}

std::string mp4_bytes(size_t size, unsigned seed) {
  // The standard fixes this generator's sequence, so a seed gives the same bytes everywhere.
  std::minstd_rand random(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() >> 8);
  // Puts the MP4 type mark at bytes 4 to 7. The size should be 8 or more: below that the result is
  // longer than asked, and below 4 replace throws.
  return bytes.replace(4, 4, "ftyp");
}

fs::path make_clip(const fs::path& file, const Clip& clip) {
  std::string words = "-v error -y";
  if (!clip.size.empty()) words += " -f lavfi -i testsrc2=rate=10:size=" + clip.size;
  if (clip.sound) words += " -f lavfi -i sine";
  // The options are split at blanks, but the path is added afterwards, so blanks in it do no harm.
  std::vector<std::string> arguments =
      split_words(fmt::format("{} -t {} {} -f mp4", words, clip.seconds, clip.options));
  arguments.push_back(fs::absolute(file));
  const Outcome run = run_process({find_program("ffmpeg").value(), arguments}, Seconds(100));
  if (!run.succeeded()) throw Error("ClipError", run.errors);
  return file;
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::path& entry : list_folder(folder)) names.push_back(entry.filename());
  return names;
}

}  // namespace tesmar::test
